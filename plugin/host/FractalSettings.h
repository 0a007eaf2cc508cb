// The persistent settings record, its defaults and its archive order.
#pragma once

#include <cstddef>

#include "FractalParam.h"
#include "epi/EPI.h"

// Doubles are not aligned to 8: the record is 100 bytes without padding.
#pragma pack(push, 4)
struct FRACTAL_SETTINGS {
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
static_assert(sizeof(FRACTAL_SETTINGS) == 100);
static_assert(offsetof(FRACTAL_SETTINGS, dRotate) == 44);
static_assert(offsetof(FRACTAL_SETTINGS, uColor) == 56);
static_assert(offsetof(FRACTAL_SETTINGS, dPersRotate) == 92);

// The settings part of the render parameter record must line up with the
// stored record byte for byte: the render request copies one into the other.
#define FN_SAME_OFFSET(field) \
    static_assert(offsetof(FRACTAL_PARAM, field) == 32 + offsetof(FRACTAL_SETTINGS, field), #field)
FN_SAME_OFFSET(nFractalType);
FN_SAME_OFFSET(nInvert);
FN_SAME_OFFSET(dComplexity);
FN_SAME_OFFSET(dMeshWidth);
FN_SAME_OFFSET(dMeshHeight);
FN_SAME_OFFSET(nRepeatX);
FN_SAME_OFFSET(nRepeatY);
FN_SAME_OFFSET(nRepeatTime);
FN_SAME_OFFSET(dRotate);
FN_SAME_OFFSET(nRandomSeed);
FN_SAME_OFFSET(uColor);
FN_SAME_OFFSET(nComposite);
FN_SAME_OFFSET(nOpacity);
FN_SAME_OFFSET(nPerspective);
FN_SAME_OFFSET(nPersAngle);
FN_SAME_OFFSET(dPersCenterX);
FN_SAME_OFFSET(dPersCenterY);
FN_SAME_OFFSET(dPersRotate);
#undef FN_SAME_OFFSET

constexpr FRACTAL_SETTINGS kFractalSettingsDefaults = {
    1,                       // nFractalType: cloud
    0,                       // nInvert
    cdFractalComplexityDef,  // dComplexity
    cdFractalMeshDef,        // dMeshWidth
    cdFractalMeshDef,        // dMeshHeight
    10,                      // nRepeatX
    10,                      // nRepeatY
    10,                      // nRepeatTime
    cdFractalRotateDef,      // dRotate
    1,                       // nRandomSeed
    0x00FFFFFF,              // uColor: white
    1,                       // nComposite: source copy
    100,                     // nOpacity
    0,                       // nPerspective
    45,                      // nPersAngle
    cdFractalPersCenterDef,  // dPersCenterX
    cdFractalPersCenterDef,  // dPersCenterY
    0.0,                     // dPersRotate
};

enum class ArchiveType { Long, ULong, Double };

struct SETTINGS_ARCHIVE_FIELD {
    const char* pszName;
    size_t uOffset;
    ArchiveType type;
};

// The one archive order, the same for reading and writing. Nothing else is
// archived: no header, count or version.
#define FN_SETTINGS_FIELD(field, type) {#field, offsetof(FRACTAL_SETTINGS, field), ArchiveType::type}
constexpr SETTINGS_ARCHIVE_FIELD kSettingsArchive[] = {
    FN_SETTINGS_FIELD(nFractalType, Long),  FN_SETTINGS_FIELD(nInvert, Long),
    FN_SETTINGS_FIELD(dComplexity, Double), FN_SETTINGS_FIELD(dMeshWidth, Double),
    FN_SETTINGS_FIELD(dMeshHeight, Double), FN_SETTINGS_FIELD(nRepeatX, Long),
    FN_SETTINGS_FIELD(nRepeatY, Long),      FN_SETTINGS_FIELD(nRepeatTime, Long),
    FN_SETTINGS_FIELD(dRotate, Double),     FN_SETTINGS_FIELD(nRandomSeed, Long),
    FN_SETTINGS_FIELD(uColor, ULong),       FN_SETTINGS_FIELD(nComposite, Long),
    FN_SETTINGS_FIELD(nOpacity, Long),      FN_SETTINGS_FIELD(nPerspective, Long),
    FN_SETTINGS_FIELD(nPersAngle, Long),    FN_SETTINGS_FIELD(dPersCenterX, Double),
    FN_SETTINGS_FIELD(dPersCenterY, Double), FN_SETTINGS_FIELD(dPersRotate, Double),
};
#undef FN_SETTINGS_FIELD
static_assert(sizeof(kSettingsArchive) / sizeof(kSettingsArchive[0]) == 18);
