// The render parameter record: the five animatable values followed by a
// field-for-field copy of the stored settings record (the host layer checks
// that the layouts agree), with every length already in pixels of the target
// image.
#pragma once

#include <cstddef>

#include "NoiseTypes.h"

#pragma pack(push, 4)
struct FRACTAL_PARAM {
    double dTime;
    SInt32 nContrast;
    SInt32 nBrightness;
    double dOffsetX;
    double dOffsetY;
    SInt32 nFractalType;
    SInt32 nInvert;
    double dComplexity;
    double dMeshWidth;
    double dMeshHeight;
    SInt32 nRepeatX;
    SInt32 nRepeatY;
    SInt32 nRepeatTime;
    double dRotate;
    SInt32 nRandomSeed;
    UInt32 uColor;  // 0x00BBGGRR
    SInt32 nComposite;
    SInt32 nOpacity;
    SInt32 nPerspective;
    SInt32 nPersAngle;
    double dPersCenterX;
    double dPersCenterY;
    double dPersRotate;
};
#pragma pack(pop)

static_assert(sizeof(FRACTAL_PARAM) == 132);
static_assert(offsetof(FRACTAL_PARAM, nContrast) == 8);
static_assert(offsetof(FRACTAL_PARAM, nBrightness) == 12);
static_assert(offsetof(FRACTAL_PARAM, dOffsetX) == 16);
static_assert(offsetof(FRACTAL_PARAM, dOffsetY) == 24);

// Fractal types: 1-based positions in the dialog's type menu.
enum : SInt32 {
    FRACTALTYPE_CLOUD = 1,
    FRACTALTYPE_TURBULENCE = 2,
    FRACTALTYPE_RING = 3,
    FRACTALTYPE_ANNUAL_RING = 4,
};

// Composite modes: 1-based positions in the dialog's composite menu.
enum : SInt32 {
    COMPOSITE_SRC_COPY = 1,
    COMPOSITE_OVERWRITE = 2,
    COMPOSITE_ALPHA = 3,
    COMPOSITE_BRIGHTNESS = 4,
    COMPOSITE_SATURATION = 5,
    COMPOSITE_ADD_PIN = 6,
    COMPOSITE_ADD_MAX = 7,
    COMPOSITE_ADD_MIN = 8,
    COMPOSITE_SUB_PIN = 9,
    COMPOSITE_ABSOLUTE_VALUE = 10,
    COMPOSITE_MULTIPLICATION = 11,
    COMPOSITE_SCREEN = 12,
};

// Animatable parameter limits, as described to the host.
constexpr double cdFractalTimeDef = 0.0;
constexpr double cdFractalTimeMin = -10000.0;
constexpr double cdFractalTimeMax = 10000.0;
constexpr double cdFractalOffsetDef = 0.0;
constexpr double cdFractalOffsetMin = -50000.0;
constexpr double cdFractalOffsetMax = 50000.0;
constexpr SInt32 cnFractalContrastDef = 100;
constexpr SInt32 cnFractalContrastMin = 0;
constexpr SInt32 cnFractalContrastMax = 1000;
constexpr SInt32 cnFractalBrightnessDef = 0;
constexpr SInt32 cnFractalBrightnessMin = -100;
constexpr SInt32 cnFractalBrightnessMax = 100;

// Defaults of the settings the renderer holds to them when they are NaN.
constexpr double cdFractalComplexityDef = 3.0;
constexpr double cdFractalMeshDef = 100.0;
constexpr double cdFractalRotateDef = 0.0;
constexpr double cdFractalPersCenterDef = 0.0;

// Settings whose values outside these limits make a render undefined or
// unbounded; the renderer and the render request hold them to these.
constexpr double cdFractalComplexityMin = 1.0;
constexpr double cdFractalComplexityMax = 10.0;
constexpr double cdFractalMeshMin = 1.0;
constexpr double cdFractalMeshMax = 10000.0;
constexpr SInt32 cnFractalRepeatMin = 1;
constexpr SInt32 cnFractalRepeatMax = 100;
constexpr SInt32 cnFractalPersAngleMin = 5;
constexpr SInt32 cnFractalPersAngleMax = 175;
constexpr SInt32 cnFractalOpacityMin = 0;
constexpr SInt32 cnFractalOpacityMax = 100;

// A double held to [lo, hi]; NaN becomes the default.
constexpr double HoldToRange(double d, double lo, double hi, double def)
{
    if (d != d)
        return def;
    return d < lo ? lo : (d > hi ? hi : d);
}

constexpr SInt32 HoldToRange(SInt32 n, SInt32 lo, SInt32 hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

// A finite double as it is; NaN and the infinities become the default.
constexpr double KeepFinite(double d, double def)
{
    return (d - d == 0.0) ? d : def;
}

// Truncation toward zero, saturating at the SInt32 limits; NaN gives the default.
constexpr SInt32 TruncateToSInt32(double d, SInt32 def)
{
    if (d != d)
        return def;
    if (d <= -2147483648.0)
        return SInt32(-2147483647 - 1);
    if (d >= 2147483647.0)
        return 2147483647;
    return SInt32(d);
}

// Holds the fields of a record that need it to the limits above (NaN to the
// defaults) and keeps the unbounded doubles finite. Values already inside
// the limits are left bit for bit as they are.
void HoldFractalParam(FRACTAL_PARAM& param);
