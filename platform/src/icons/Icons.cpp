// Icon references, registration by creator and type, icon families and
// suites. An icon holds a copy of its family data, so it does not depend on
// its file or on the handle it was made from.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "icons/IconFamily.h"

// Shared by counting: a new icon starts with one owner and is deleted when the last one releases
// it. The bytes have passed ParseFamily before an icon is made from them.
struct OpaqueIconRef {
    UInt16 owners = 1;
    std::vector<UInt8> family;
};

namespace {

// The registration is itself one of the icon's owners. The path is kept so that registering the
// same file again can be recognised.
struct Registration {
    IconRef icon = nullptr;
    std::string path;
};

// Holds the icons not yet deleted. An IconRef is looked up here by address before it is followed,
// which is how a reference to a deleted icon gets an error status.
std::set<IconRef>& LiveIcons()
{
    static auto* live = new std::set<IconRef>;
    return *live;
}

std::map<std::pair<OSType, OSType>, Registration>& Registry()
{
    static auto* registry = new std::map<std::pair<OSType, OSType>, Registration>;
    return *registry;
}

// The one owner the icon starts with passes to the caller, who must hand it on or release it.
IconRef NewIcon(std::vector<UInt8> family)
{
    auto* icon = new OpaqueIconRef;
    icon->family = std::move(family);
    LiveIcons().insert(icon);
    return icon;
}

// An empty file reads successfully as no bytes. After a read error the result is false and the
// bytes may be incomplete.
bool ReadFile(const std::string& path, std::vector<UInt8>* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes->clear();
    UInt8 chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The suite's handle holds pairs of kind and icon data handle.
struct SuiteEntry {
    // Entries are copied to and from the handle as raw bytes, so this must remain a plain
    // structure without constructors or owning members.
    ResType type;
    Handle data;
};

// An empty handle passes, since zero is a multiple of any entry size; that is what a new suite
// looks like.
bool IsSuite(IconSuiteRef suite)
{
    return IsHandleValid(suite) && GetHandleSize(suite) % Size(sizeof(SuiteEntry)) == 0;
}

// Returns a copy, so the caller can walk it while the suite's handle is resized or disposed.
std::vector<SuiteEntry> EntriesOf(IconSuiteRef suite)
{
    std::vector<SuiteEntry> entries(size_t(GetHandleSize(suite)) / sizeof(SuiteEntry));
    if (!entries.empty())
        std::memcpy(entries.data(), *suite, entries.size() * sizeof(SuiteEntry));
    return entries;
}

// Nothing is written when the resize fails, and the error stays in MemError for the caller to
// read.
void StoreEntries(IconSuiteRef suite, const std::vector<SuiteEntry>& entries)
{
    SetHandleSize(suite, Size(entries.size() * sizeof(SuiteEntry)));
    if (!entries.empty() && MemError() == noErr)
        std::memcpy(*suite, entries.data(), entries.size() * sizeof(SuiteEntry));
}

// The elements point into the handle's block and are good only until the handle is resized or
// disposed.
bool FamilyOf(IconFamilyHandle family, std::vector<FamilyElement>* elements)
{
    Handle h = reinterpret_cast<Handle>(family);
    return IsHandleValid(h) && ParseFamily(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), elements);
}

}  // namespace

Boolean IsValidIconRef(IconRef theIconRef)
{
    return theIconRef && LiveIcons().count(theIconRef) != 0;
}

// The caller receives an owner of its own on success, to be given up with ReleaseIconRef, and a
// null reference on failure.
OSErr RegisterIconRefFromFSRef(OSType creator, OSType iconType, const FSRef* iconFile, IconRef* theIconRef)
{
    if (!theIconRef)
        return paramErr;
    *theIconRef = nullptr;
    UInt8 pathBytes[4096];
    if (FSRefMakePath(iconFile, pathBytes, sizeof pathBytes) != noErr)
        return fnfErr;
    const std::string path(reinterpret_cast<const char*>(pathBytes));
    // For a new pair this lookup creates an empty entry. The failure paths below remove it again,
    // but only when it holds no icon, so an earlier registration survives a file that cannot be
    // read or parsed.
    Registration& known = Registry()[{creator, iconType}];
    // The same pair with the same path shares the existing icon without reading the file again, so
    // changes made to the file since then do not show.
    if (IsValidIconRef(known.icon) && known.path == path) {
        AcquireIconRef(known.icon);
        *theIconRef = known.icon;
        return noErr;
    }
    std::vector<UInt8> bytes;
    std::vector<FamilyElement> elements;
    if (!ReadFile(path, &bytes)) {
        if (!known.icon)
            Registry().erase({creator, iconType});
        return fnfErr;
    }
    if (!ParseFamily(bytes.data(), bytes.size(), &elements)) {
        if (!known.icon)
            Registry().erase({creator, iconType});
        return badIconFamilyErr;
    }
    // The pair now names this file; an icon registered before lives on with its holders.
    if (IsValidIconRef(known.icon))
        ReleaseIconRef(known.icon);
    // Reached only with bytes that parsed as a family, so the old registration is given up only
    // once its replacement is at hand.
    known.icon = NewIcon(std::move(bytes));
    known.path = path;
    AcquireIconRef(known.icon);  // one for the registration, one for the caller
    *theIconRef = known.icon;
    return noErr;
}

// Gives up only the registration's own share: the pair is no longer found, but the icon stays
// alive for those who acquired it.
OSErr UnregisterIconRef(OSType creator, OSType iconType)
{
    auto it = Registry().find({creator, iconType});
    if (it == Registry().end())
        return noSuchIconErr;
    IconRef icon = it->second.icon;
    Registry().erase(it);
    return ReleaseIconRef(icon);
}

// The icon is returned with an owner added for the caller, who must release it.
OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef)
{
    if (!theIconRef)
        return paramErr;
    *theIconRef = nullptr;
    auto it = Registry().find({creator, iconType});
    if (it == Registry().end() || !IsValidIconRef(it->second.icon))
        return noSuchIconErr;
    AcquireIconRef(it->second.icon);
    *theIconRef = it->second.icon;
    return noErr;
}

OSErr AcquireIconRef(IconRef theIconRef)
{
    if (!IsValidIconRef(theIconRef))
        return invalidIconRefErr;
    ++theIconRef->owners;
    return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef)
{
    if (!IsValidIconRef(theIconRef))
        return invalidIconRefErr;
    // With two owners, the first release leaves the icon usable and the second deletes it. It
    // leaves the live set before deletion, so a later call with the same reference gets an error
    // status.
    if (--theIconRef->owners == 0) {
        LiveIcons().erase(theIconRef);
        delete theIconRef;
    }
    return noErr;
}

OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners)
{
    if (!IsValidIconRef(theIconRef) || !owners)
        return invalidIconRefErr;
    *owners = theIconRef->owners;
    return noErr;
}

OSErr GetIconRefFromIconFamilyPtr(const IconFamilyResource* inIconFamilyPtr, Size inSize, IconRef* outIconRef)
{
    if (!outIconRef)
        return paramErr;
    *outIconRef = nullptr;
    const auto* bytes = reinterpret_cast<const UInt8*>(inIconFamilyPtr);
    std::vector<FamilyElement> elements;
    // The sign is tested first, because a negative size converted to size_t would become a huge
    // length.
    if (inSize <= 0 || !ParseFamily(bytes, size_t(inSize), &elements))
        return badIconFamilyErr;
    *outIconRef = NewIcon(std::vector<UInt8>(bytes, bytes + inSize));
    return noErr;
}

IconFamilyHandle NewIconFamily()
{
    // The header alone: type and size.
    const UInt32 header[2] = {kIconFamilyType, 8};
    Handle h = nullptr;
    if (PtrToHand(header, &h, sizeof header) != noErr)
        return nullptr;
    return reinterpret_cast<IconFamilyHandle>(h);
}

// Adds the data or replaces what the family holds for that type; the contents of h are copied and
// h stays with the caller.
OSErr SetIconFamilyData(IconFamilyHandle iconFamily, OSType iconType, Handle h)
{
    std::vector<FamilyElement> elements;
    // An empty handle is taken as an empty family, so NewHandle(0) starts one.
    const bool empty = GetHandleSize(reinterpret_cast<Handle>(iconFamily)) == 0;
    if (!empty && !FamilyOf(iconFamily, &elements))
        return badIconFamilyErr;
    if (!IsHandleValid(reinterpret_cast<Handle>(iconFamily)))
        return nilHandleErr;
    if (!IsHandleValid(h))
        return nilHandleErr;
    // The new family is built completely in a separate buffer first, because the old elements
    // point into the very block that is resized below.
    const std::vector<UInt8> bytes =
        FamilyWith(elements, iconType, reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)));
    Handle family = reinterpret_cast<Handle>(iconFamily);
    SetHandleSize(family, Size(bytes.size()));
    if (MemError() != noErr)
        return MemError();
    std::memcpy(*family, bytes.data(), bytes.size());
    return noErr;
}

// Resizes the caller's handle to fit the first element of the type and copies the data into it; an
// element without data leaves the handle empty.
OSErr GetIconFamilyData(IconFamilyHandle iconFamily, OSType iconType, Handle h)
{
    std::vector<FamilyElement> elements;
    if (!FamilyOf(iconFamily, &elements))
        return badIconFamilyErr;
    if (!IsHandleValid(h))
        return nilHandleErr;
    for (const FamilyElement& e : elements)
        if (e.type == iconType) {
            // Copied before h is resized, since h may be the family's own handle and the resize
            // would then disturb the bytes the element points to.
            const std::vector<UInt8> copy(e.data, e.data + e.size);
            SetHandleSize(h, Size(copy.size()));
            if (MemError() != noErr)
                return MemError();
            if (!copy.empty())
                std::memcpy(*h, copy.data(), copy.size());
            return noErr;
        }
    return noSuchIconErr;
}

OSErr NewIconSuite(IconSuiteRef* theIconSuite)
{
    if (!theIconSuite)
        return paramErr;
    *theIconSuite = NewHandle(0);
    return *theIconSuite ? OSErr(noErr) : MemError();
}

// The suite takes over the handle on success and keeps one entry for each type it is given. If
// adding an entry fails, the handle still belongs to the caller.
OSErr AddIconToSuite(Handle theIconData, IconSuiteRef theSuite, ResType theType)
{
    if (!IsSuite(theSuite))
        return paramErr;
    std::vector<SuiteEntry> entries = EntriesOf(theSuite);
    for (SuiteEntry& e : entries)
        if (e.type == theType) {
            // The replaced data is freed, unless the same handle is being set again; freeing it
            // then would leave the suite holding a dead handle.
            if (e.data != theIconData)
                DisposeHandle(e.data);
            e.data = theIconData;
            StoreEntries(theSuite, entries);
            return noErr;
        }
    entries.push_back({theType, theIconData});
    StoreEntries(theSuite, entries);
    // StoreEntries returns nothing, so the outcome of its resize is picked up here.
    return MemError();
}

// The handle returned is the suite's own, not a copy, so the caller must not dispose of it. An
// entry whose handle has become invalid is passed over as if absent.
OSErr GetIconFromSuite(Handle* theIconData, IconSuiteRef theSuite, ResType theType)
{
    if (!theIconData)
        return paramErr;
    *theIconData = nullptr;
    if (!IsSuite(theSuite))
        return paramErr;
    for (const SuiteEntry& e : EntriesOf(theSuite))
        if (e.type == theType && IsHandleValid(e.data)) {
            *theIconData = e.data;
            return noErr;
        }
    return noSuchIconErr;
}

OSErr DisposeIconSuite(IconSuiteRef theIconSuite, Boolean disposeData)
{
    if (!IsSuite(theIconSuite))
        return paramErr;
    // The entries must be read before the suite's handle goes. Without this flag the icon handles
    // live on and someone else has to dispose of them.
    if (disposeData)
        for (const SuiteEntry& e : EntriesOf(theIconSuite))
            DisposeHandle(e.data);
    DisposeHandle(theIconSuite);
    return noErr;
}

// The selector is ignored and every element is copied into a handle of its own, so the suite does
// not depend on the family. If a type occurs twice the later element replaces the earlier one.
OSErr IconFamilyToIconSuite(IconFamilyHandle iconFamily, IconSelectorValue, IconSuiteRef* iconSuite)
{
    if (!iconSuite)
        return paramErr;
    *iconSuite = nullptr;
    std::vector<FamilyElement> elements;
    if (!FamilyOf(iconFamily, &elements))
        return badIconFamilyErr;
    IconSuiteRef suite = nullptr;
    if (OSErr err = NewIconSuite(&suite))
        return err;
    for (const FamilyElement& e : elements) {
        Handle data = nullptr;
        // A handle that could not be added is not yet the suite's and is disposed of separately;
        // the suite then goes with all the data it had taken, so no half-filled suite is returned.
        if (PtrToHand(e.data, &data, long(e.size)) != noErr || AddIconToSuite(data, suite, e.type) != noErr) {
            DisposeHandle(data);
            DisposeIconSuite(suite, true);
            return memFullErr;
        }
    }
    *iconSuite = suite;
    return noErr;
}

// Alignment and usage flags are ignored: the icon is stretched to fill the rectangle. PNG elements
// are tried before pictures, and one that cannot be rendered gives way to the next candidate.
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType, IconTransformType transform, IconServicesUsageFlags,
                  IconRef theIconRef)
{
    if (!IsValidIconRef(theIconRef))
        return invalidIconRefErr;
    if (!theRect || EmptyRect(theRect))
        return paramErr;
    std::vector<FamilyElement> elements;
    // The result needs no check, because the bytes were parsed successfully before the icon was
    // created.
    ParseFamily(theIconRef->family.data(), theIconRef->family.size(), &elements);
    const auto width = SInt16(theRect->right - theRect->left), height = SInt16(theRect->bottom - theRect->top);
    std::vector<UInt32> pixels;
    for (OSType preferred : {kPNGIconElementType, kPictureIconElementType})
        for (const FamilyElement& e : elements)
            if (e.type == preferred && RenderElement(e.type, e.data, e.size, width, height, &pixels)) {
                PlotPixels(*theRect, transform, pixels);
                return noErr;
            }
    return noSuchIconErr;
}

// Follows the same order of preference as PlotIconRef, but works on the separate handles of a
// suite and can apply a mask held beside the image.
OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType, IconTransformType transform, IconSuiteRef theIconSuite)
{
    if (!IsSuite(theIconSuite))
        return paramErr;
    if (!theRect || EmptyRect(theRect))
        return paramErr;
    const auto width = SInt16(theRect->right - theRect->left), height = SInt16(theRect->bottom - theRect->top);
    std::vector<UInt32> pixels;
    bool drawn = false;
    for (OSType preferred : {kPNGIconElementType, kPictureIconElementType}) {
        Handle data = nullptr;
        // Once one element has been rendered the other kind is skipped, so the pixels come from a
        // single image.
        if (!drawn && GetIconFromSuite(&data, theIconSuite, preferred) == noErr)
            drawn = RenderElement(preferred, reinterpret_cast<const UInt8*>(*data), size_t(GetHandleSize(data)),
                                  width, height, &pixels);
    }
    if (!drawn)
        return noSuchIconErr;
    // The small mask is 16 x 16 bytes of coverage, scaled like the icon.
    Handle mask = nullptr;
    // The mask is optional; one of any other size is ignored, since the lookup below relies on 16
    // rows of 16 bytes.
    if (GetIconFromSuite(&mask, theIconSuite, kSmall8BitMask) == noErr && GetHandleSize(mask) == 256) {
        const auto* coverage = reinterpret_cast<const UInt8*>(*mask);
        for (SInt16 v = 0; v < height; ++v)
            for (SInt16 h = 0; h < width; ++h) {
                UInt32& p = pixels[size_t(v) * width + h];
                // Picks the nearest mask byte by integer scaling. In a 32 by 32 icon, the pixel in
                // row 5 and column 31 uses mask row 2 and column 15, which is byte 47.
                const UInt32 m = coverage[(v * 16 / height) * 16 + h * 16 / width];
                // Coverage scales the alpha the pixel already has: alpha 200 under a mask byte of
                // 128 becomes 100, 255 keeps it and 0 hides the pixel. The colour is left alone.
                p = (((p >> 24) * m / 255) << 24) | (p & 0x00FFFFFFu);
            }
    }
    // The transform comes after the mask, so fading a disabled icon acts on the masked alpha.
    PlotPixels(*theRect, transform, pixels);
    return noErr;
}
