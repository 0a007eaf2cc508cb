// A stand-in Fractal Noise bundle whose render fails or dies on request, so
// that the tests can see what epihost does when one of its workers does.
// The time value says what happens: 1 fails every render, 2 kills the
// process, 3 and 4 do the same only for a band below the image's first row
// (one band of several), 5 renders until the host's abort query says stop
// (at most 20 s). Any other time renders nothing and succeeds.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "epi/EPI.h"

EPI_EXPORT SInt32 EntryPoint(UInt32 selector, EPIRECORD* record)
{
    switch (selector) {
    case EPISEL_INIT:
        record->pFilterInfo->uSignature = 0x46524E53;  // 'FRNS'
        record->pFilterInfo->nParamCount = 1;
        std::strcpy(record->pFilterInfo->szFilterName, "Failing");
        return 0;
    case EPISEL_PARAM_INFO:
        if (record->nParamIndex == 0) {
            record->pParamInfo->nKind = EPIPARAM_REAL;
            std::strcpy(record->pParamInfo->szName, "Time");
            record->pParamInfo->dDefault = 0;
            record->pParamInfo->dMax = 10000;
            record->pParamInfo->dMin = -10000;
        }
        return 0;
    case EPISEL_DO_FILTER: {
        const int what = int(record->pdParamValues[0]);
        const bool lowerBand = record->rcRender.top > 0;
        if (what == 1 || (what == 3 && lowerBand))
            return SInt32(EPIERR_FAILED);
        if (what == 2 || (what == 4 && lowerBand))
            raise(SIGKILL);
        for (int i = 0; what == 5 && i < 4000; ++i) {
            if (record->pAbortProcs->IsAborted())
                return SInt32(EPIERR_ABORTED);
            usleep(5000);
        }
        return 0;
    }
    default:
        return 0;
    }
}
