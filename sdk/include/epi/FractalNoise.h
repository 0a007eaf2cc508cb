// What identifies the Fractal Noise plug-in to a host that knows it: the
// signature it writes into the filter info at Init, which also heads its
// archived settings. Plain C as well as C++, like the contract.
#pragma once

#include "epi/EPI.h"

EPI_ENUM(UInt32) {
    kFractalNoiseSignature = 0x46524E53,  // 'FRNS'
};
