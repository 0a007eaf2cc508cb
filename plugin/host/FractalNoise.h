// The Fractal Noise effect object. It keeps no state: everything lives in the
// host record, the settings handle and, while it is open, the dialog object.
#pragma once

#include "EPIObject.h"

class CFractalNoise : public CEPIObject {
public:
    SInt32 Init(EPIRECORD* record) override;
    SInt32 Term(EPIRECORD* record) override;
    SInt32 InitFixedParam(EPIRECORD* record) override;
    SInt32 Serialize(EPIRECORD* record) override;
};

constexpr UInt32 kFractalNoiseSignature = 0x46524E53;  // 'FRNS'
constexpr SInt32 kFractalNoiseParamCount = 5;
