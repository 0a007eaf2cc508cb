// A render parameter record with every field at its documented default,
// written out here rather than taken from the plug-in's own constants, so
// that a wrong default there fails the tests instead of moving with them.
#pragma once

#include "FractalParam.h"

inline FRACTAL_PARAM DefaultParam()
{
    FRACTAL_PARAM param{};
    param.dTime = 0.0;
    param.nContrast = 100;
    param.nBrightness = 0;
    param.dOffsetX = 0.0;
    param.dOffsetY = 0.0;
    param.nFractalType = 1;  // cloud
    param.nInvert = 0;
    param.dComplexity = 3.0;
    param.dMeshWidth = 100.0;
    param.dMeshHeight = 100.0;
    param.nRepeatX = 10;
    param.nRepeatY = 10;
    param.nRepeatTime = 10;
    param.dRotate = 0.0;
    param.nRandomSeed = 1;
    param.uColor = 0x00FFFFFF;  // white
    param.nComposite = 1;       // source copy
    param.nOpacity = 100;
    param.nPerspective = 0;
    param.nPersAngle = 45;
    param.dPersCenterX = 0.0;
    param.dPersCenterY = 0.0;
    param.dPersRotate = 0.0;
    return param;
}
