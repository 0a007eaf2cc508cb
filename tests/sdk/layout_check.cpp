// Compiled, never run: the static_asserts in the contract header are the test.
#include "epi/EPI.h"

static_assert(sizeof(void*) != 4 || sizeof(EPIRECORD) == 460, "the 32-bit host record is 460 bytes");
static_assert(EPIERR_ABORTED == 0x6001138DU && EPIERR_FAILED == 0x6001138EU);
