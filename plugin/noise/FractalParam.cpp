/*
 * Brings a parameter record into the range the renderer can work with, changing it in place and
 * field by field.
 */
#include "FractalParam.h"

void HoldFractalParam(FRACTAL_PARAM& param)
{
    // Time and offsets only have to be finite; their Min and Max constants are not applied here.
    param.dTime = KeepFinite(param.dTime, cdFractalTimeDef);
    param.dOffsetX = KeepFinite(param.dOffsetX, cdFractalOffsetDef);
    param.dOffsetY = KeepFinite(param.dOffsetY, cdFractalOffsetDef);

    // 0.2 becomes 1, infinity becomes 10 and NaN becomes 3. The integer fields need no default,
    // having no NaN.
    param.dComplexity = HoldToRange(param.dComplexity, cdFractalComplexityMin, cdFractalComplexityMax,
                                    cdFractalComplexityDef);
    param.dMeshWidth = HoldToRange(param.dMeshWidth, cdFractalMeshMin, cdFractalMeshMax, cdFractalMeshDef);
    param.dMeshHeight = HoldToRange(param.dMeshHeight, cdFractalMeshMin, cdFractalMeshMax, cdFractalMeshDef);
    param.nRepeatX = HoldToRange(param.nRepeatX, cnFractalRepeatMin, cnFractalRepeatMax);
    param.nRepeatY = HoldToRange(param.nRepeatY, cnFractalRepeatMin, cnFractalRepeatMax);
    param.nRepeatTime = HoldToRange(param.nRepeatTime, cnFractalRepeatMin, cnFractalRepeatMax);
    // Any finite angle is kept, however many turns it makes.
    param.dRotate = KeepFinite(param.dRotate, cdFractalRotateDef);
    param.nOpacity = HoldToRange(param.nOpacity, cnFractalOpacityMin, cnFractalOpacityMax);
    param.nPersAngle = HoldToRange(param.nPersAngle, cnFractalPersAngleMin, cnFractalPersAngleMax);
    param.dPersCenterX = KeepFinite(param.dPersCenterX, cdFractalPersCenterDef);
    param.dPersCenterY = KeepFinite(param.dPersCenterY, cdFractalPersCenterDef);
    param.dPersRotate = KeepFinite(param.dPersRotate, 0.0);
}
