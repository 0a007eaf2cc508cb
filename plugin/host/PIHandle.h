#pragma once

#include "PIObject.h"

// A host memory handle, borrowed; disposed on destruction only when asked.
class PIHandle : public PIObject {
public:
    PIHandle(EPIRECORD* record, EPIOBJ hHandle, SInt32 fDispose);
    ~PIHandle() override;

    // Lock once and return the handle's data; further calls return it again.
    void* Lock();
    void Unlock();

    EPIHANDLEPROCS* pProcs;
    void* pLocked;
    SInt32 fDispose;
};
