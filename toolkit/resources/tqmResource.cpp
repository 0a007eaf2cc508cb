/*
 * Finds resources in bundles and turns them into strings, pictures and cursors. Picture cursors
 * must be registered under their name before tqmSetNamedCursor can show them: registration loads
 * the picture, draws it into an offscreen world and hands the pixels to QuickDraw. Built-in theme
 * cursors need no registration and are found by name in a table. A null bundle stands for the main
 * bundle, except in tqmCreateBundleCommonResource, which takes a bundle name.
 */
#include "tqmResource.h"

#include "platform/Cursors.h"
#include "platform/MacMemory.h"
#include "platform/QDOffscreen.h"
#include "tqxCFReleaser.h"
#include "tqxSavers.h"

namespace {

struct SystemCursor {
    const char* name;
    ThemeCursor cursor;
};
// Names are compared exactly as spelled here, case included, so changing an entry changes what
// callers must pass.
constexpr SystemCursor kSystemCursors[] = {
    {"arrowCursor", kThemeArrowCursor},
    {"iBeamCursor", kThemeIBeamCursor},
    {"crossCursor", kThemeCrossCursor},
    {"plusCursor", kThemePlusCursor},
    {"watchCursor", kThemeWatchCursor},
    {"pointingHandCursorCursor", kThemePointingHandCursor},
};

const SystemCursor* FindSystemCursor(CFStringRef name)
{
    if (!name)
        return nullptr;
    // Constant strings are not released, so the comparison leaves nothing to clean up.
    for (const SystemCursor& entry : kSystemCursors)
        if (CFStringCompare(name, CFStringMakeConstantString(entry.name), 0) == kCFCompareEqualTo)
            return &entry;
    return nullptr;
}

// Registered cursor names are Mac Roman and at most 127 bytes.
constexpr CFIndex kCursorNameSize = 128;

bool CursorName(CFStringRef name, char (&buffer)[kCursorNameSize])
{
    // Fails for a null name, for one that Mac Roman cannot represent and for one that does not fit
    // with its terminator.
    return name && CFStringGetCString(name, buffer, kCursorNameSize, kCFStringEncodingMacRoman);
}

CFBundleRef OrMainBundle(CFBundleRef bundle)
{
    return bundle ? bundle : CFBundleGetMainBundle();
}

}  // namespace

CFBundleRef tqmCreateBundleCommonResource(CFStringRef refBundleName)
{
    CFBundleRef main = CFBundleGetMainBundle();
    if (!main || !refBundleName)
        return nullptr;
    TQXCFReleaser<CFURLRef> frameworks(CFBundleCopyPrivateFrameworksURL(main));
    if (!frameworks)
        return nullptr;
    TQXCFReleaser<CFURLRef> url(
        CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, frameworks, refBundleName, false));
    if (!url)
        return nullptr;
    // The caller owns the returned bundle and must release it; the two URLs are released on every
    // path.
    return CFBundleCreate(kCFAllocatorDefault, url);
}

CFStringRef tqmLoadStringFromBundle(CFBundleRef refBundle, CFStringRef refKeyString)
{
    // The key doubles as the default value, so a missing translation yields the key's own text.
    // The caller releases the result.
    return CFBundleCopyLocalizedString(OrMainBundle(refBundle), refKeyString, refKeyString, nullptr);
}

PicHandle tqmLoadPictFromBundle(CFBundleRef refBundle, CFStringRef refResourceName, CFStringRef refSubDirName)
{
    FSRef fsRef{};
    if (!tqmGetResourceFSRefFromBundle(&fsRef, refBundle, refResourceName, CFSTR("pct"), refSubDirName))
        return nullptr;
    HFSUniStr255 forkName{};
    FSGetDataForkName(&forkName);
    FSIORefNum fork = 0;
    if (FSOpenFork(&fsRef, forkName.length, forkName.unicode, fsRdPerm, &fork) != noErr)
        return nullptr;

    Handle data = nullptr;
    bool read = false;
    SInt64 forkSize = 0;
    // A file without a whole header holds no picture.
    if (FSGetForkSize(fork, &forkSize) == noErr && forkSize >= kPictureFileHeaderSize) {
        // The file header is not part of the picture. A fork 100 bytes longer than the header
        // gives a 100-byte handle, and the read below must deliver exactly 100.
        const SInt64 pictureSize = forkSize - kPictureFileHeaderSize;
        data = NewHandle(Size(pictureSize));
        if (data) {
            // The read receives the dereferenced pointer, so the block must not move until it is
            // finished.
            HLock(data);
            ByteCount actual = 0;
            read = FSReadFork(fork, fsFromStart, kPictureFileHeaderSize, ByteCount(pictureSize), *data, &actual) ==
                       noErr &&
                   actual == ByteCount(pictureSize);
            HUnlock(data);
        }
    }
    FSCloseFork(fork);
    // An error or a short read ends here, so a partly filled picture is not returned.
    if (!read) {
        DisposeHandle(data);
        return nullptr;
    }
    // The memory comes from NewHandle, so the caller frees it with DisposeHandle, as
    // tqmRegisterNamedCursorFromBundle does.
    return reinterpret_cast<PicHandle>(data);
}

Boolean tqmGetResourceFSRefFromBundle(FSRef* fsRef, CFBundleRef refBundle, CFStringRef refResourceName,
                                      CFStringRef refResType, CFStringRef refSubDirName)
{
    CFBundleRef bundle = OrMainBundle(refBundle);
    if (!bundle || !fsRef)
        return false;
    TQXCFReleaser<CFURLRef> url(CFBundleCopyResourceURL(bundle, refResourceName, refResType, refSubDirName));
    // fsRef is meaningful only when this returns true.
    return url && CFURLGetFSRef(url, fsRef);
}

Boolean tqmIsSystemNamedCursor(CFStringRef refResourceName)
{
    return FindSystemCursor(refResourceName) != nullptr;
}

Boolean tqmRegisterNamedCursorFromBundle(CFBundleRef refBundle, CFStringRef refResourceName,
                                         CFStringRef refSubDirName)
{
    char name[kCursorNameSize];
    if (!CursorName(refResourceName, name))
        return false;
    // A name registered earlier counts as success, without loading the picture again.
    if (QDIsNamedPixMapCursorRegistered(name))
        return true;
    PicHandle picture = tqmLoadPictFromBundle(refBundle, refResourceName, refSubDirName);
    if (!picture)
        return false;

    Rect bounds{};
    QDGetPictureBounds(picture, &bounds);
    // Moves the picture to the origin: left 20, top 10, right 36, bottom 26 becomes 0, 0, 16, 16.
    OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
    Boolean registered = false;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr && world) {
        {
            // The inner block ends the saver and the locker before the world is registered from
            // and disposed.
            TQXGWorldSaver saver(world, nullptr);
            TQXPixMapLocker locker(GetGWorldPixMap(world));
            DrawPicture(picture, &bounds);
        }
        const SInt16 width = SInt16(bounds.right - bounds.left);
        const SInt16 height = SInt16(bounds.bottom - bounds.top);
        // The hot spot is the centre, and a Point lists the vertical part first. For 16 by 16 it
        // is (7, 7), since 15 / 2 rounds down.
        const Point hotSpot = {SInt16((height - 1) / 2), SInt16((width - 1) / 2)};
        registered = QDRegisterNamedPixMapCursor(GetGWorldPixMap(world), nullptr, hotSpot, name) == noErr;
        DisposeGWorld(world);
    }
    DisposeHandle(reinterpret_cast<Handle>(picture));
    return registered;
}

void tqmSetNamedCursor(CFStringRef refResourceName)
{
    // Theme cursors take precedence over a registered picture of the same name.
    if (const SystemCursor* system = FindSystemCursor(refResourceName)) {
        SetThemeCursor(system->cursor);
        return;
    }
    char name[kCursorNameSize];
    // A name that is neither built in nor registered leaves the current cursor as it is.
    if (CursorName(refResourceName, name) && QDIsNamedPixMapCursorRegistered(name))
        QDSetNamedPixMapCursor(name);
}
