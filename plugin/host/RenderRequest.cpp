// The animatable parameters and the host's render request.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "FractalNoise.h"
#include "FractalNoiseFilter.h"
#include "FractalParam.h"
#include "FractalSettings.h"
#include "PIHandle.h"
#include "PIOffscreen.h"
#include "PIProgress.h"
#include "PluginStrings.h"

namespace {

struct ANIMATABLE_PARAM {
    const char* pszKey;
    SInt32 nKind;
    double dDefault;
    double dMax;
    double dMin;
    size_t uField;  // offset in FRACTAL_PARAM: a double for real kinds, an SInt32 for integer ones
};

// By host parameter index: what ParamInfo describes and where DoFilter puts
// the host's value.
constexpr ANIMATABLE_PARAM kAnimatableParams[] = {
    {"IDS_PARAM_TIME", EPIPARAM_REAL, cdFractalTimeDef, cdFractalTimeMax, cdFractalTimeMin,
     offsetof(FRACTAL_PARAM, dTime)},
    {"IDS_PARAM_CONTRAST", EPIPARAM_INTEGER, cnFractalContrastDef, cnFractalContrastMax, cnFractalContrastMin,
     offsetof(FRACTAL_PARAM, nContrast)},
    {"IDS_PARAM_BRIGHTNESS", EPIPARAM_INTEGER, cnFractalBrightnessDef, cnFractalBrightnessMax,
     cnFractalBrightnessMin, offsetof(FRACTAL_PARAM, nBrightness)},
    {"IDS_PARAM_OFFSET_X", EPIPARAM_REAL, cdFractalOffsetDef, cdFractalOffsetMax, cdFractalOffsetMin,
     offsetof(FRACTAL_PARAM, dOffsetX)},
    {"IDS_PARAM_OFFSET_Y", EPIPARAM_REAL, cdFractalOffsetDef, cdFractalOffsetMax, cdFractalOffsetMin,
     offsetof(FRACTAL_PARAM, dOffsetY)},
};
static_assert(std::size(kAnimatableParams) == kFractalNoiseParamCount);

// Ends the host's progress display on every way out of the request.
class CProgressScope {
public:
    explicit CProgressScope(PIProgressBar& progress) : m_progress(progress) {}
    ~CProgressScope() { m_progress.End(); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    PIProgressBar& m_progress;
};

}  // namespace

SInt32 CFractalNoise::ParamInfo(EPIRECORD* record)
{
    if (record->nParamIndex >= std::size(kAnimatableParams))
        return 0;
    const ANIMATABLE_PARAM& param = kAnimatableParams[record->nParamIndex];
    EPIPARAMINFO* info = record->pParamInfo;
    LoadPluginString(param.pszKey, info->szName, sizeof(info->szName));
    info->nKind = param.nKind;
    info->dDefault = param.dDefault;
    info->dMax = param.dMax;
    info->dMin = param.dMin;
    return 0;
}

SInt32 CFractalNoise::DoFilter(EPIRECORD* record)
{
    // Nothing may throw across to the host; the scope objects below undo
    // their locks and the progress display on the way out.
    try {
        PIOffscreen dst(record, record->hDstOffscreen);
        PIAbort abort = {record->pAbortProcs};
        PIProgressBar progress = {record->pProgressProcs, 0};
        CProgressScope progressScope(progress);
        PIHandle settings(record, record->hSettings, 0);
        const void* stored = settings.Lock();

        FRACTAL_PARAM param;
        auto* bytes = reinterpret_cast<unsigned char*>(&param);
        for (size_t i = 0; i < std::size(kAnimatableParams); ++i) {
            const ANIMATABLE_PARAM& desc = kAnimatableParams[i];
            const double value = record->pdParamValues[i];
            if (desc.nKind == EPIPARAM_REAL) {
                std::memcpy(bytes + desc.uField, &value, sizeof value);
            } else {
                const SInt32 n = TruncateToSInt32(value, SInt32(desc.dDefault));
                std::memcpy(bytes + desc.uField, &n, sizeof n);
            }
        }
        // The settings part of the record has the stored record's layout.
        std::memcpy(&param.nFractalType, stored, sizeof(FRACTAL_SETTINGS));

        // Held before scaling: the limits are in stored units, and a scaled
        // mesh below one pixel is a sound render.
        HoldFractalParam(param);
        if (record->dScale > 0.0) {
            const double s = record->dScale;
            const double ox = double(record->nOriginX);
            const double oy = double(record->nOriginY);
            param.dMeshWidth = s * param.dMeshWidth;
            param.dMeshHeight = s * param.dMeshHeight;
            param.dOffsetX = s * param.dOffsetX - ox;
            param.dOffsetY = s * param.dOffsetY - oy;
            param.dPersCenterX = s * param.dPersCenterX - ox;
            param.dPersCenterY = s * param.dPersCenterY - oy;
        }
        return DoFractalNoise(record, &dst, param, &record->rcRender, &progress, &abort);
    } catch (...) {
        return SInt32(EPIERR_FAILED);
    }
}

SInt32 CFractalNoise::DoFractalNoise(EPIRECORD* record, PIOffscreen* dst, FRACTAL_PARAM& param, tagRECT* rect,
                                     PIProgressBar* progress, PIAbort* abort)
{
    CFractalNoiseFilter filter;
    return filter.DoFractalNoise(record, dst, param, rect, progress, abort);
}
