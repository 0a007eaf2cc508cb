/* A host in plain C: loads an effect plug-in bundle, renders one 8-bit frame
 * into its own memory and writes it as a PAM image (RGBA, 8 bits).
 *
 *   minimal_host BUNDLE.plugin WIDTH HEIGHT OUT.pam [VALUE0 VALUE1 ...]
 *
 * The optional values are the animatable parameters by index (for Fractal
 * Noise: time, contrast, brightness, offset x, offset y); missing ones take the
 * default the plug-in reports. The image starts opaque black. Everything here
 * comes from sdk/include alone; a real host would add the archive procedures
 * (saving settings), DrawToPort and composite images (the settings dialog). */
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "epi/EPI.h"

/* ---- host objects ------------------------------------------------------ */

typedef struct Offscreen {
    /* Both stay 0 until Allocate obtains memory, so the bounds checks refuse every position in an
       object that never had pixels. */
    int width, height;
    unsigned char* pixels; /* RGBA, 4 bytes a pixel, rows packed */
    int x, y;              /* current position of the pixel-at-a-time calls */
} Offscreen;

typedef struct Handle {
    unsigned char data[256]; /* the settings record is 100 bytes */
} Handle;

static Offscreen* AsOffscreen(EPIOBJ obj) { return (Offscreen*)obj; }

static EPIOBJ ObjectCreate(UInt32 kind)
{
    /* The object must start zeroed: Allocate frees the old pixels first, and free of a null
       pointer does nothing. A kind other than offscreen yields null. */
    return kind == EPIOBJECT_OFFSCREEN ? calloc(1, sizeof(Offscreen)) : NULL;
}

static void OffscreenFree(EPIOBJ obj)
{
    /* Clearing the pointer after the free lets Allocate, Free and Release follow one another
       without freeing the same block twice. */
    free(AsOffscreen(obj)->pixels);
    AsOffscreen(obj)->pixels = NULL;
}

static void ObjectRelease(EPIOBJ obj, UInt32 kind)
{
    if (kind == EPIOBJECT_OFFSCREEN && obj) {
        OffscreenFree(obj);
        free(obj);
    }
}

static void OffscreenAllocate(EPIOBJ obj, SInt32 width, SInt32 height, SInt32 bitsPerPixel, double resolution)
{
    Offscreen* o = AsOffscreen(obj);
    (void)resolution;
    /* The old pixels go before the arguments are checked, so a refused or failed request leaves
       pixels null. Nothing is returned, and main reads that null as the failure. */
    OffscreenFree(obj);
    if (bitsPerPixel != 32 || width <= 0 || height <= 0)
        return; /* this host keeps 8-bit RGBA only */
    /* The sizes are widened before they are multiplied: 32768 x 32768 pixels would already take 4
       GiB. The memory comes zeroed, which is transparent black. */
    o->pixels = calloc((size_t)width * (size_t)height, 4);
    if (o->pixels) {
        o->width = width;
        o->height = height;
    }
}

/* Pixels live in ordinary memory: locking has nothing to pin. */
static void OffscreenLock(EPIOBJ obj, SInt32 forWrite) { (void)obj, (void)forWrite; }
static void OffscreenUnlock(EPIOBJ obj) { (void)obj; }
static SInt32 OffscreenWidth(EPIOBJ obj) { return AsOffscreen(obj)->width; }
static SInt32 OffscreenHeight(EPIOBJ obj) { return AsOffscreen(obj)->height; }
static SInt32 OffscreenDepth(EPIOBJ obj) { (void)obj; return 32; }
static SInt32 OffscreenRowBytes(EPIOBJ obj) { return AsOffscreen(obj)->width * 4; }
static SInt32 OffscreenImageCount(EPIOBJ obj) { (void)obj; return 1; }
static void* OffscreenBaseAddr(EPIOBJ obj) { return AsOffscreen(obj)->pixels; }

/* No bounds check here; each caller tests the position first. In an image 10 wide, pixel (3, 2)
   starts at byte (2 * 10 + 3) * 4 = 92. */
static unsigned char* Pixel(Offscreen* o, int x, int y) { return o->pixels + ((size_t)y * o->width + x) * 4; }

/* Reports the byte offset of each channel within a pixel. GetRGB, SetRGB, the opaque fill in main
   and the RGB_ALPHA header of WritePam rely on the same order, so they have to change together. */
static void OffscreenChannels(EPIOBJ obj, SInt32* a, SInt32* r, SInt32* g, SInt32* b)
{
    (void)obj;
    *r = 0, *g = 1, *b = 2, *a = 3;
}

static void OffscreenSetPos(EPIOBJ obj, SInt32 x, SInt32 y) { AsOffscreen(obj)->x = x, AsOffscreen(obj)->y = y; }
/* x is not wrapped at the end of a row. Past the edge, reads give 0 and writes are dropped until
   SetPos moves to another row. */
static void OffscreenNextPixel(EPIOBJ obj) { AsOffscreen(obj)->x++; }

static int InImage(Offscreen* o) { return o->x >= 0 && o->y >= 0 && o->x < o->width && o->y < o->height; }

static UInt32 OffscreenGetRGB(EPIOBJ obj)
{
    Offscreen* o = AsOffscreen(obj);
    if (!InImage(o))
        return 0;
    unsigned char* p = Pixel(o, o->x, o->y);
    /* Red sits in the low byte: the bytes 33 66 99 (hex) come back as 0x996633. Alpha is left out. */
    return (UInt32)p[0] | (UInt32)p[1] << 8 | (UInt32)p[2] << 16;
}

static void OffscreenSetRGB(EPIOBJ obj, UInt32 colour)
{
    Offscreen* o = AsOffscreen(obj);
    if (!InImage(o))
        return;
    unsigned char* p = Pixel(o, o->x, o->y);
    /* The inverse of OffscreenGetRGB. The alpha byte keeps its value. */
    p[0] = colour & 0xFF, p[1] = colour >> 8 & 0xFF, p[2] = colour >> 16 & 0xFF;
}

/* Copies the four bytes as they lie in memory, alpha included, so the number depends on the
   machine's byte order. OffscreenSetValue copies them back the same way, which makes a read and
   write pair exact. */
static UInt32 OffscreenGetValue(EPIOBJ obj)
{
    Offscreen* o = AsOffscreen(obj);
    UInt32 value = 0;
    if (InImage(o))
        memcpy(&value, Pixel(o, o->x, o->y), 4);
    return value;
}

static void OffscreenSetValue(EPIOBJ obj, UInt32 value)
{
    Offscreen* o = AsOffscreen(obj);
    if (InImage(o))
        memcpy(Pixel(o, o->x, o->y), &value, 4);
}

/* Source and destination rectangles are clipped to both images. */
static void OffscreenCopyArea(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 w, SInt32 h, EPIOBJ src, SInt32 sx, SInt32 sy)
{
    Offscreen* d = AsOffscreen(dst);
    Offscreen* s = AsOffscreen(src);
    for (SInt32 row = 0; row < h; ++row)
        for (SInt32 col = 0; col < w; ++col) {
            /* Each pixel is tested on its own, so an area that hangs over an edge copies only the
               part present in both images. A zero or negative w or h copies nothing. */
            SInt32 tx = dx + col, ty = dy + row, fx = sx + col, fy = sy + row;
            if (tx >= 0 && ty >= 0 && tx < d->width && ty < d->height && fx >= 0 && fy >= 0 && fx < s->width &&
                fy < s->height)
                memcpy(Pixel(d, tx, ty), Pixel(s, fx, fy), 4);
        }
}

/* Nearest-neighbour scaling; the plug-in uses it only for its dialog preview. */
static void OffscreenStretchArea(EPIOBJ dst, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, EPIOBJ src, SInt32 sx,
                                 SInt32 sy, SInt32 sw, SInt32 sh)
{
    Offscreen* d = AsOffscreen(dst);
    Offscreen* s = AsOffscreen(src);
    /* Besides skipping empty areas, this keeps the divisions below away from zero. */
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    for (SInt32 row = 0; row < dh; ++row)
        for (SInt32 col = 0; col < dw; ++col) {
            SInt32 tx = dx + col, ty = dy + row;
            /* Rounds down to a source pixel: scaling 100 columns to 200 sends columns 2 and 3 both
               to source column 1. The product is taken in 64 bits because two large 32-bit sizes
               could overflow it. */
            SInt32 fx = sx + (SInt32)((long long)col * sw / dw), fy = sy + (SInt32)((long long)row * sh / dh);
            if (tx >= 0 && ty >= 0 && tx < d->width && ty < d->height && fx >= 0 && fy >= 0 && fx < s->width &&
                fy < s->height)
                memcpy(Pixel(d, tx, ty), Pixel(s, fx, fy), 4);
        }
}

static void* HandleLock(EPIOBJ h) { return ((Handle*)h)->data; }
static void HandleUnlock(EPIOBJ h) { (void)h; }
static void HandleDispose(EPIOBJ h) { (void)h; /* the host's own handle lives on its stack */ }

/* ---- progress, abort, animatable values ---------------------------------- */

static volatile sig_atomic_t g_interrupted = 0;
static void OnInterrupt(int sig) { (void)sig, g_interrupted = 1; }
static SInt32 IsAborted(void) { return g_interrupted; }

static SInt32 g_steps, g_done;
static SInt32 ProgressBegin(SInt32 steps, const char* text)
{
    /* At least one step, because ProgressStep divides by this count. */
    g_steps = steps > 0 ? steps : 1, g_done = 0;
    fprintf(stderr, "%s\n", text ? text : "");
    return 1;
}
static void ProgressStep(void)
{
    /* Prints on every 64th step and on the last one: 200 steps show 32, 64, 96 and 100 percent.
       The carriage return rewrites the same line. */
    if (++g_done % 64 == 0 || g_done == g_steps)
        fprintf(stderr, "\r%3d%%", (int)(100LL * g_done / g_steps));
}
static void ProgressEnd(void) { fprintf(stderr, "\n"); }

/* One store with two ways in: the plug-in reaches it through SetValue and GetValue, and directly
   through pdParamValues. Its eight slots are why main caps the parameter count. */
static double g_values[8];
static void SetValue(double value, SInt32 index)
{
    if (index >= 0 && index < 8)
        g_values[index] = value;
}
static void GetValue(double* out, SInt32 index) { *out = index >= 0 && index < 8 ? g_values[index] : 0.0; }
static void SettingsChanged(EPIOBJ h) { (void)h; }
static SInt32 RequestComposite(SInt32 flag) { (void)flag; return 0; /* no composite image in this host */ }

/* ---- loading the bundle --------------------------------------------------- */

/* The executable's path inside Contents/, from the bundle's Info.json. */
static int ExecutablePath(const char* bundle, char* out, size_t size)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/Contents/Info.json", bundle);
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    char text[8192];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    /* A plain text search, not a JSON parser: it takes the first quoted string after the key. With
       "CFBundleExecutable": "Demo" the result is BUNDLE/Contents/Demo. */
    const char* key = strstr(text, "\"CFBundleExecutable\"");
    const char* open = key ? strchr(key + strlen("\"CFBundleExecutable\""), '"') : NULL;
    const char* close = open ? strchr(open + 1, '"') : NULL;
    if (!close)
        return 0;
    int written = snprintf(out, size, "%s/Contents/%.*s", bundle, (int)(close - open - 1), open + 1);
    /* snprintf returns the length it wanted to write, so a path that did not fit is reported as a
       failure instead of being used cut short. */
    return written > 0 && (size_t)written < size;
}

static int WritePam(const char* path, const Offscreen* image)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image->width,
            image->height);
    size_t bytes = (size_t)image->width * image->height * 4;
    int ok = fwrite(image->pixels, 1, bytes, f) == bytes;
    /* fclose comes first so that the file is closed even after a short write. Its result counts
       too, since buffered bytes may reach the disk only here. */
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    /* The exit status tells the cases apart: 2 for bad arguments, 3 for a plug-in that does not
       load or start, 1 for a failed allocation, render or write, 130 for an interrupt. */
    if (argc < 5) {
        fprintf(stderr, "usage: %s BUNDLE.plugin WIDTH HEIGHT OUT.pam [VALUE0 VALUE1 ...]\n", argv[0]);
        return 2;
    }
    int width = atoi(argv[2]), height = atoi(argv[3]);
    /* atoi gives 0 for text that is not a number, so this refuses that as well. */
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) {
        fprintf(stderr, "minimal_host: WIDTH and HEIGHT must be 1 to 32768\n");
        return 2;
    }

    char executable[4096];
    if (!ExecutablePath(argv[1], executable, sizeof executable)) {
        fprintf(stderr, "minimal_host: %s has no readable Contents/Info.json with CFBundleExecutable\n", argv[1]);
        return 3;
    }
    /* RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a render. */
    void* library = dlopen(executable, RTLD_NOW | RTLD_LOCAL);
    /* Stays null if either the load or the lookup fails, so one check covers both. The lookup is
       stored through a void pointer because ISO C defines no conversion from an object pointer to
       a function pointer. */
    EPIENTRYPOINT entry = NULL;
    if (library)
        *(void**)&entry = dlsym(library, EPI_ENTRY_POINT_NAME);
    if (!entry) {
        fprintf(stderr, "minimal_host: cannot load %s: %s\n", executable, dlerror());
        return 3;
    }

    /* Tables and objects over this host's own memory. Slots this host does not
     * offer stay null; the plug-in calls them only from its dialog. */
    static EPIPROGRESSPROCS progress = {NULL, ProgressBegin, ProgressStep, ProgressEnd};
    static EPIABORTPROCS abortProcs = {NULL, IsAborted};
    static EPIOBJECTPROCS objects = {NULL, ObjectCreate, ObjectRelease};
    static EPIOFFSCREENPROCS offscreens;
    /* Must be above 183, or the plug-in may not count on GetChannelIndex and StretchArea. */
    offscreens.nVersion = 184;
    offscreens.Allocate = OffscreenAllocate;
    offscreens.Lock = OffscreenLock;
    offscreens.Unlock = OffscreenUnlock;
    offscreens.Free = OffscreenFree;
    offscreens.GetWidth = OffscreenWidth;
    offscreens.GetHeight = OffscreenHeight;
    offscreens.GetDepth = OffscreenDepth;
    offscreens.GetRGB = OffscreenGetRGB;
    offscreens.GetPixelValue = OffscreenGetValue;
    offscreens.SetRGB = OffscreenSetRGB;
    offscreens.SetPixelValue = OffscreenSetValue;
    offscreens.SetPos = OffscreenSetPos;
    offscreens.NextPixel = OffscreenNextPixel;
    offscreens.CopyArea = OffscreenCopyArea;
    offscreens.GetRowBytes = OffscreenRowBytes;
    offscreens.GetImageCount = OffscreenImageCount;
    offscreens.GetBaseAddr = OffscreenBaseAddr;
    offscreens.GetChannelIndex = OffscreenChannels;
    offscreens.StretchArea = OffscreenStretchArea;
    static EPIHANDLEPROCS handles;
    handles.Lock = HandleLock;
    handles.Unlock = HandleUnlock;
    handles.Dispose = HandleDispose;
    static EPIARCHIVEPROCS archives; /* no saving of settings in this host */
    static EPIPARAMPROCS params = {NULL, SettingsChanged, SetValue, GetValue};
    static EPICOMPOSITEPROCS composite = {NULL, RequestComposite};

    /* Static storage starts these records zeroed, so fields not set below, such as hArchive and
       dScale, reach the plug-in as 0 or null. */
    static EPIFILTERINFO filterInfo;
    static EPIPARAMINFO paramInfo;
    static EPIRECORD record;
    static Handle settings;
    SInt32 showPreview = 1;
    record.pProgressProcs = &progress;
    record.pAbortProcs = &abortProcs;
    record.pObjectProcs = &objects;
    record.pOffscreenProcs = &offscreens;
    record.pArchiveProcs = &archives;
    record.pHandleProcs = &handles;
    record.pParamProcs = &params;
    record.pCompositeProcs = &composite;
    record.pFilterInfo = &filterInfo;
    record.pParamInfo = &paramInfo;
    record.hSettings = &settings;
    record.pdParamValues = g_values;
    record.pnShowPreview = &showPreview;

    /* Init has to come first: the names and the parameter count used below are read from
       filterInfo after it. */
    if (entry(EPISEL_INIT, &record) != 0) {
        fprintf(stderr, "minimal_host: the plug-in refused Init\n");
        return 3;
    }
    fprintf(stderr, "%s / %s, %d parameters\n", filterInfo.szCategory, filterInfo.szFilterName,
            (int)filterInfo.nParamCount);
    entry(EPISEL_INIT_FIXED_PARAM, &record); /* default settings into the fresh handle */

    int count = filterInfo.nParamCount < 8 ? (int)filterInfo.nParamCount : 8;
    for (int i = 0; i < count; ++i) {
        /* The index selects the parameter. paramInfo is reused for each one, so its default is
           taken before the next call. */
        record.nParamIndex = (UInt32)i;
        entry(EPISEL_PARAM_INFO, &record);
        /* With two values given argc is 7: parameters 0 and 1 come from the command line and
           parameter 2 takes its default. */
        g_values[i] = 5 + i < argc ? strtod(argv[5 + i], NULL) : paramInfo.dDefault;
    }

    Offscreen* image = ObjectCreate(EPIOBJECT_OFFSCREEN);
    OffscreenAllocate(image, width, height, 32, 72.0);
    if (!image->pixels) {
        fprintf(stderr, "minimal_host: out of memory for a %dx%d image\n", width, height);
        return 1;
    }
    for (size_t i = 0; i < (size_t)width * height; ++i)
        image->pixels[i * 4 + 3] = 255; /* opaque black */

    record.hDstOffscreen = image;
    record.rcRender.left = 0, record.rcRender.top = 0, record.rcRender.right = width, record.rcRender.bottom = height;
    /* Installed only now, so that Ctrl-C during loading still ends the process in the default way. */
    signal(SIGINT, OnInterrupt);
    SInt32 result = entry(EPISEL_DO_FILTER, &record);
    /* Term is called whatever the render returned; the result is judged afterwards. */
    entry(EPISEL_TERM, &record);

    int status = 0;
    if (result == (SInt32)EPIERR_ABORTED) {
        fprintf(stderr, "minimal_host: interrupted\n");
        /* 128 + 2, the shell convention for a program ended by SIGINT. */
        status = 130;
    } else if (result != 0) {
        fprintf(stderr, "minimal_host: the render failed (0x%08X)\n", (unsigned)result);
        status = 1;
    } else if (!WritePam(argv[4], image)) {
        fprintf(stderr, "minimal_host: cannot write %s\n", argv[4]);
        /* Leaves no partial image behind. */
        remove(argv[4]);
        status = 1;
    }
    ObjectRelease(image, EPIOBJECT_OFFSCREEN);
    /* Comes after Term, the last call through entry, because the plug-in's code goes away here. */
    dlclose(library);
    return status;
}
