// Plain records over the host's progress display and abort query.
#pragma once

#include "epi/EPI.h"

struct PIProgressBar {
    EPIPROGRESSPROCS* pProcs;
    SInt32 hProgress;  // result of Begin; 0 while no display exists

    void Begin(SInt32 steps, const char* text)
    {
        if (pProcs)
            hProgress = pProcs->Begin(steps, text);
    }
    void Step()
    {
        if (pProcs && hProgress)
            pProcs->Step();
    }
    void End()
    {
        if (pProcs && hProgress) {
            pProcs->End();
            hProgress = 0;
        }
    }
};

struct PIAbort {
    EPIABORTPROCS* pProcs;
};

// True only when an abort record with procedures says the user asked to stop.
inline bool IsAbortRequested(const PIAbort* abort)
{
    return abort && abort->pProcs && abort->pProcs->IsAborted() != 0;
}
