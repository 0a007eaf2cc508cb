// Compiled, never run, as C++ and as C: the static assertions in the contract
// header are the test.
#include "epi/EPI.h"
#include "epi/FractalNoise.h"

EPI_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(EPIRECORD) == 460, "the 32-bit host record is 460 bytes");
EPI_STATIC_ASSERT(EPIERR_ABORTED == 0x6001138DU && EPIERR_FAILED == 0x6001138EU, "result codes");
EPI_STATIC_ASSERT(kFractalNoiseSignature == 0x46524E53U, "the signature is 'FRNS'");
