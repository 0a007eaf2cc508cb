/*
 * Looks the text up in the bundle found by its identifier, since a plug-in's main bundle is the
 * host application's.
 */
#include "PluginStrings.h"

#include "platform/CoreFoundation.h"
#include "tqxString.h"

bool LoadPluginString(const char* pszKey, char* pBuffer, size_t nBufferSize)
{
    TQXString key(pszKey, kCFStringEncodingUTF8, kCFAllocatorDefault);
    TQXString text;
    text.CreateLocalizedString(key, nullptr, CFBundleGetBundleWithIdentifier(CFSTR(FN_BUNDLE_IDENTIFIER)));
    return text.GetCString(pBuffer, CFIndex(nBufferSize), CFStringEncoding(-1));
}
