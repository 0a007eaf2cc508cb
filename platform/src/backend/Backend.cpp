/*
 * Keeps the process's current backend pointer and answers with the headless backend while it is
 * null.
 */
#include "backend/Headless.h"

namespace {
PlatformBackend* s_backend = nullptr;
}

PlatformBackend* GetPlatformBackend()
{
    return s_backend ? s_backend : &TheHeadlessBackend();
}

void SetPlatformBackend(PlatformBackend* backend)
{
    s_backend = backend;
}
