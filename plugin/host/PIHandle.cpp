/*
 * Caches the locked data pointer, which doubles as the locked flag, so host locks and unlocks stay
 * paired.
 */
#include "PIHandle.h"

PIHandle::PIHandle(EPIRECORD* record, EPIOBJ hHandle, SInt32 fDisposeHandle)
    : PIObject(record, hHandle), pProcs(record->pHandleProcs), pLocked(nullptr), fDispose(fDisposeHandle)
{
}

PIHandle::~PIHandle()
{
    // Unlocking comes before disposal and covers callers that left early.
    Unlock();
    if (fDispose)
        pProcs->Dispose(hObject);
}

void* PIHandle::Lock()
{
    if (!pLocked)
        pLocked = pProcs->Lock(hObject);
    return pLocked;
}

void PIHandle::Unlock()
{
    if (pLocked) {
        pProcs->Unlock(hObject);
        pLocked = nullptr;
    }
}
