// Icon services: icons registered from icon files, icon families (the data of
// an .icns file) and icon suites (a handle per icon kind).
//
// An icon family is a handle holding the family record: the type 'icns', the
// record's size, then elements of type, size (with their 8 header bytes) and
// data, numbers little-endian like the rest of our resource data. Elements we
// draw: 'PNGf' (PNG data) and 'PICT' (picture data, Pictures.h); the mask
// 's8mk' (16 x 16 bytes of coverage) applies to a suite's 'PICT' drawn at
// 16 x 16.
#pragma once

#include "platform/Drawing.h"
#include "platform/Files.h"
#include "platform/MacMemory.h"

struct OpaqueIconRef;
typedef OpaqueIconRef* IconRef;

struct IconFamilyElement {
    OSType elementType;
    SInt32 elementSize;
    UInt8 elementData[1];
};
struct IconFamilyResource {
    OSType resourceType;  // 'icns'
    SInt32 resourceSize;
    IconFamilyElement elements[1];
};
typedef IconFamilyResource* IconFamilyPtr;
typedef IconFamilyPtr* IconFamilyHandle;

inline constexpr OSType kIconFamilyType = FOUR_CHAR_CODE("icns");
inline constexpr OSType kPNGIconElementType = FOUR_CHAR_CODE("PNGf");
inline constexpr OSType kPictureIconElementType = FOUR_CHAR_CODE("PICT");
inline constexpr OSType kSmall8BitMask = FOUR_CHAR_CODE("s8mk");

enum : OSErr {
    noMaskFoundErr = -1000,
    invalidIconRefErr = -2580,
    noSuchIconErr = -2582,
    badIconFamilyErr = -2583,
};

// Registers the icon file under creator and type and gives a new reference
// to its icon (the caller releases it). Registering the pair again with the
// same file gives the same icon with one more reference; with another file
// the pair names the new file from then on, and icons already handed out
// keep their own picture. fnfErr for a missing file, badIconFamilyErr for a
// file that is not an icon family.
OSErr RegisterIconRefFromFSRef(OSType creator, OSType iconType, const FSRef* iconFile, IconRef* theIconRef);
// Forgets the pair; icons handed out stay valid until released.
OSErr UnregisterIconRef(OSType creator, OSType iconType);
// The registered icon with one more reference, or noSuchIconErr.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
OSErr AcquireIconRef(IconRef theIconRef);
// The icon goes away with its last reference.
OSErr ReleaseIconRef(IconRef theIconRef);
OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners);
Boolean IsValidIconRef(IconRef theIconRef);

// An icon of its own made from a copy of the family data.
OSErr GetIconRefFromIconFamilyPtr(const IconFamilyResource* inIconFamilyPtr, Size inSize, IconRef* outIconRef);
// A new, empty family handle (our own call; families usually come from files).
IconFamilyHandle NewIconFamily();
// Sets (replaces) the element of that type with a copy of the handle's bytes.
// An empty handle (NewHandle(0)) becomes a family with that one element.
OSErr SetIconFamilyData(IconFamilyHandle iconFamily, OSType iconType, Handle h);
// Resizes h to the element's data and copies it; noSuchIconErr when absent.
OSErr GetIconFamilyData(IconFamilyHandle iconFamily, OSType iconType, Handle h);

typedef Handle IconSuiteRef;
typedef UInt32 IconSelectorValue;
inline constexpr IconSelectorValue kSelectorAllAvailableData = 0xFFFFFFFFu;

OSErr NewIconSuite(IconSuiteRef* theIconSuite);
// The suite holds theIconData itself (not a copy) under the type, replacing
// what was there (disposed).
OSErr AddIconToSuite(Handle theIconData, IconSuiteRef theSuite, ResType theType);
// The suite's own handle for the type, or noSuchIconErr.
OSErr GetIconFromSuite(Handle* theIconData, IconSuiteRef theSuite, ResType theType);
// With disposeData, the icon data handles go too.
OSErr DisposeIconSuite(IconSuiteRef theIconSuite, Boolean disposeData);
// A suite with a copy of every element of the family (the selector is
// accepted; every kind is available).
OSErr IconFamilyToIconSuite(IconFamilyHandle iconFamily, IconSelectorValue whichIcons, IconSuiteRef* iconSuite);

typedef SInt16 IconAlignmentType;
typedef UInt16 IconTransformType;
typedef UInt32 IconServicesUsageFlags;
enum : IconAlignmentType { kAlignNone = 0, kAlignAbsoluteCenter = 5 };
enum : IconTransformType { kTransformNone = 0, kTransformDisabled = 1, kTransformSelected = 0x4000 };
enum : IconServicesUsageFlags { kIconServicesNormalUsageFlag = 0 };

// Draws the icon into rect of the current port, scaled to fill it; the
// disabled transform draws it at half coverage, the selected one darkened.
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType align, IconTransformType transform,
                  IconServicesUsageFlags theIconServicesUsageFlags, IconRef theIconRef);
OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType align, IconTransformType transform,
                    IconSuiteRef theIconSuite);
