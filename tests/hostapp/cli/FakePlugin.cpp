// Stand-in bundle executables for epihost's refusals.
#include <cstring>

#include "epi/EPI.h"

#ifdef FAKE_WITH_ENTRY_POINT
// Loads and answers like a real plug-in, but under a signature that is not Fractal Noise's.
EPI_EXPORT SInt32 EntryPoint(UInt32 selector, EPIRECORD* record)
{
    if (selector == EPISEL_INIT) {
        record->pFilterInfo->uSignature = 0x41424344;  // 'ABCD'
        std::strcpy(record->pFilterInfo->szFilterName, "Other");
    }
    return 0;
}
#else
// Exported so that the library loads, yet offers no EntryPoint.
EPI_EXPORT int SomethingElse()
{
    return 0;
}
#endif
