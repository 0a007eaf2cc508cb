// Localized texts of the plug-in's own bundle.
#pragma once

#include <cstddef>

// Looks the key up in the bundle's default strings table (the key itself when
// missing) and converts it into the buffer in the application's encoding.
// Returns false, with the buffer as the conversion left it, when the text
// does not fit.
bool LoadPluginString(const char* pszKey, char* pBuffer, size_t nBufferSize);
