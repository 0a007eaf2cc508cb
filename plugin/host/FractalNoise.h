// The Fractal Noise effect object. It keeps no state: everything lives in the
// host record, the settings handle and, while it is open, the dialog object.
#pragma once

#include "EPIObject.h"
#include "epi/FractalNoise.h"

class PIOffscreen;
struct FRACTAL_PARAM;
struct PIProgressBar;
struct PIAbort;

class CFractalNoise : public CEPIObject {
public:
    SInt32 Init(EPIRECORD* record) override;
    SInt32 Term(EPIRECORD* record) override;
    SInt32 InitFixedParam(EPIRECORD* record) override;
    SInt32 Serialize(EPIRECORD* record) override;
    SInt32 ParamInfo(EPIRECORD* record) override;
    SInt32 DoFilter(EPIRECORD* record) override;
    SInt32 CreateSettingDialog(EPIRECORD* record) override;
    SInt32 DialogNotify(EPIRECORD* record) override;
    SInt32 DestroySettingDialog(EPIRECORD* record) override;

    // The one way into the renderer, for the host's render request and the
    // dialog's preview; progress and abort may be null.
    SInt32 DoFractalNoise(EPIRECORD* record, PIOffscreen* dst, FRACTAL_PARAM& param, tagRECT* rect,
                          PIProgressBar* progress, PIAbort* abort);
};

constexpr SInt32 kFractalNoiseParamCount = 5;
