// The host <-> effect plug-in contract: the host record, the records the
// plug-in fills, the host's procedure tables and the result codes.
//
// Every pointer and handle is pointer-sized. Procedure tables are arrays of
// slots; a slot keeps its 32-bit byte offset in its position (offset / 4), so
// tables stay compatible between hosts. Unused slots and unused stretches of
// the records are reserved members that nobody reads or writes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The contract is plain C as well as C++, so that a host written in C can
// include it. In C the constants are ordinary enumerators; every value fits
// an int.
#ifdef __cplusplus
#define EPI_ENUM(type) enum : type
#define EPI_STATIC_ASSERT(condition, message) static_assert(condition, message)
#define EPI_EXTERN_C extern "C"
#else
#define EPI_ENUM(type) enum
#define EPI_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#define EPI_EXTERN_C
#endif

typedef uint32_t UInt32;
typedef int32_t SInt32;

// Opaque host objects: offscreens, handles and archives.
typedef void* EPIOBJ;

EPI_ENUM(UInt32) {
    EPIERR_ABORTED = 0x6001138D,
    EPIERR_FAILED = 0x6001138E,
};

EPI_ENUM(UInt32) {
    EPIOBJECT_OFFSCREEN = 1,
};

// Entry point selectors.
EPI_ENUM(UInt32) {
    EPISEL_INIT = 0,
    EPISEL_TERM = 1,
    EPISEL_INIT_FIXED_PARAM = 2,
    EPISEL_INIT_SETTINGS = 3,
    EPISEL_PARAM_INFO = 4,
    EPISEL_CREATE_SETTING_DIALOG = 5,
    EPISEL_DIALOG_NOTIFY = 6,
    EPISEL_DESTROY_SETTING_DIALOG = 7,
    EPISEL_DO_FILTER = 8,
    EPISEL_SERIALIZE = 9,
    EPISEL_CALC_RENDER_BOUND = 10,
    EPISEL_LAST = EPISEL_CALC_RENDER_BOUND,
};

EPI_ENUM(UInt32) {
    EPIDIALOG_APPLY_ON_OK = 1,
    EPIDIALOG_PARAMS_READ_ONLY = 2,
};

EPI_ENUM(SInt32) {
    EPINOTIFY_OK = 1,
    EPINOTIFY_UPDATE = 2,
    EPINOTIFY_COMPOSITE = 3,
};

EPI_ENUM(SInt32) {
    EPIPARAM_REAL = 1,
    EPIPARAM_INTEGER = 2,
};

typedef struct tagRECT {
    SInt32 left;
    SInt32 top;
    SInt32 right;
    SInt32 bottom;
} tagRECT;

typedef void* EPIRESERVEDPROC;

typedef struct EPIPROGRESSPROCS {
    EPIRESERVEDPROC pReserved0;
    SInt32 (*Begin)(SInt32 steps, const char* text);  // non-zero: a display exists
    void (*Step)();
    void (*End)();
} EPIPROGRESSPROCS;

typedef struct EPIABORTPROCS {
    EPIRESERVEDPROC pReserved0;
    SInt32 (*IsAborted)();
} EPIABORTPROCS;

typedef struct EPIOBJECTPROCS {
    EPIRESERVEDPROC pReserved0;
    EPIOBJ (*Create)(UInt32 kind);
    void (*Release)(EPIOBJ obj, UInt32 kind);
} EPIOBJECTPROCS;

typedef struct EPIOFFSCREENPROCS {
    // Version of the host's image interface; GetChannelIndex and StretchArea
    // exist only above 183. Padded to a full slot on 64-bit builds.
    SInt32 nVersion;
    void (*Allocate)(EPIOBJ obj, SInt32 width, SInt32 height, SInt32 bitsPerPixel, double resolution);
    void (*Lock)(EPIOBJ obj, SInt32 forWrite);
    void (*Unlock)(EPIOBJ obj);
    void (*Free)(EPIOBJ obj);
    SInt32 (*GetWidth)(EPIOBJ obj);
    SInt32 (*GetHeight)(EPIOBJ obj);
    SInt32 (*GetDepth)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved32[5];
    UInt32 (*GetRGB)(EPIOBJ obj);
    UInt32 (*GetPixelValue)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved60[3];
    void (*SetRGB)(EPIOBJ obj, UInt32 colour);
    void (*SetPixelValue)(EPIOBJ obj, UInt32 value);
    void (*SetPos)(EPIOBJ obj, SInt32 x, SInt32 y);
    void (*NextPixel)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved88[7];
    // port is the platform's offscreen port (GWorldPtr).
    void (*DrawToPort)(void* port, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, EPIOBJ obj, SInt32 sx,
                       SInt32 sy, SInt32 sw, SInt32 sh);
    EPIRESERVEDPROC pReserved120;
    void (*CopyArea)(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 w, SInt32 h, EPIOBJ src, SInt32 sx, SInt32 sy);
    EPIRESERVEDPROC pReserved128[4];
    SInt32 (*GetRowBytes)(EPIOBJ obj);
    SInt32 (*GetImageCount)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved152[2];
    void* (*GetBaseAddr)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved164[3];
    void (*GetChannelIndex)(EPIOBJ obj, SInt32* a, SInt32* r, SInt32* g, SInt32* b);
    void (*StretchArea)(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, EPIOBJ src, SInt32 sx, SInt32 sy,
                        SInt32 sw, SInt32 sh);
} EPIOFFSCREENPROCS;

typedef struct EPIHANDLEPROCS {
    EPIRESERVEDPROC pReserved0[4];
    void* (*Lock)(EPIOBJ h);
    void (*Unlock)(EPIOBJ h);
    EPIRESERVEDPROC pReserved24;
    void (*Dispose)(EPIOBJ h);
} EPIHANDLEPROCS;

typedef struct EPIARCHIVEPROCS {
    EPIRESERVEDPROC pReserved0[4];
    void (*ReadULong)(EPIOBJ obj, UInt32* out);
    EPIRESERVEDPROC pReserved20;
    void (*ReadDouble)(EPIOBJ obj, double* out);
    EPIRESERVEDPROC pReserved28;
    void (*ReadLong)(EPIOBJ obj, SInt32* out);
    EPIRESERVEDPROC pReserved36[4];
    void (*WriteULong)(EPIOBJ obj, UInt32 value);
    EPIRESERVEDPROC pReserved56;
    void (*WriteDouble)(EPIOBJ obj, double value);
    EPIRESERVEDPROC pReserved64;
    void (*WriteLong)(EPIOBJ obj, SInt32 value);
    EPIRESERVEDPROC pReserved72[5];
    SInt32 (*IsLoading)(EPIOBJ obj);
    EPIRESERVEDPROC pReserved96[7];
    void (*Close)(EPIOBJ obj);
} EPIARCHIVEPROCS;

typedef struct EPIPARAMPROCS {
    EPIRESERVEDPROC pReserved0;
    void (*SettingsChanged)(EPIOBJ hSettings);
    void (*SetValue)(double value, SInt32 index);
    void (*GetValue)(double* out, SInt32 index);
} EPIPARAMPROCS;

typedef struct EPICOMPOSITEPROCS {
    EPIRESERVEDPROC pReserved0;
    SInt32 (*RequestComposite)(SInt32 flag);  // non-zero: the host accepts
} EPICOMPOSITEPROCS;

typedef struct EPIFILTERINFO {
    UInt32 uReserved0[2];
    UInt32 uSignature;
    UInt32 uWord12;  // reserved for the host; a plug-in sets it to 0
    SInt32 nParamCount;
    char szCategory[64];
    char szFilterName[64];
    UInt32 uWord148;  // reserved for the host; a plug-in sets it to 100
} EPIFILTERINFO;

typedef struct EPIPARAMINFO {
    UInt32 uReserved0;
    SInt32 nKind;
    char szName[64];
    double dDefault;
    double dMax;
    double dMin;
} EPIPARAMINFO;

#define EPI_RECORD_SIZE_32 460

typedef struct EPIRECORD {
    UInt32 uReserved0[2];
    EPIPROGRESSPROCS* pProgressProcs;
    EPIABORTPROCS* pAbortProcs;
    EPIOBJECTPROCS* pObjectProcs;
    EPIOFFSCREENPROCS* pOffscreenProcs;
    void* pReserved24;
    EPIARCHIVEPROCS* pArchiveProcs;
    EPIHANDLEPROCS* pHandleProcs;
    EPIPARAMPROCS* pParamProcs;
    EPICOMPOSITEPROCS* pCompositeProcs;
    void* pReserved44;
    EPIFILTERINFO* pFilterInfo;
    EPIPARAMINFO* pParamInfo;
    UInt32 nParamIndex;
    EPIOBJ hSettings;
    double* pdParamValues;
    void* pReserved68;
    EPIOBJ hDstOffscreen;
    void* pReserved76;
    tagRECT rcRender;
    UInt32 uReserved96[2];
    double dScale;
    SInt32 nOriginX;
    SInt32 nOriginY;
    EPIOBJ hArchive;
    UInt32 uReserved124[2];
    void* hDialogWindow;  // the platform's WindowRef
    void* pDialog;
    UInt32 uDialogFlags;
    SInt32 nDialogNotify;
    SInt32 nDialogResult;
    UInt32 uReserved152[2];
    EPIOBJ hCompositeImage;
    void* pReserved164;
    SInt32* pnShowPreview;
    SInt32 nCompositeAvailable;
    unsigned char abReserved176[EPI_RECORD_SIZE_32 - 176];
} EPIRECORD;

// The exported entry point of every plug-in bundle.
#ifdef __cplusplus
extern "C" {
#endif
typedef SInt32 (*EPIENTRYPOINT)(UInt32 selector, EPIRECORD* record);
#ifdef __cplusplus
}
#endif
#define EPI_ENTRY_POINT_NAME "EntryPoint"

#include "epi/EPILayout.h"

// Marks the two functions a plug-in bundle exports.
#define EPI_EXPORT EPI_EXTERN_C __attribute__((visibility("default")))
