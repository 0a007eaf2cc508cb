// A render parameter record with every field at its default.
#pragma once

#include <cstring>

#include "FractalParam.h"
#include "FractalSettings.h"

inline FRACTAL_PARAM DefaultParam()
{
    FRACTAL_PARAM param{};
    param.dTime = cdFractalTimeDef;
    param.nContrast = cnFractalContrastDef;
    param.nBrightness = cnFractalBrightnessDef;
    param.dOffsetX = cdFractalOffsetDef;
    param.dOffsetY = cdFractalOffsetDef;
    std::memcpy(&param.nFractalType, &kFractalSettingsDefaults, sizeof kFractalSettingsDefaults);
    return param;
}
