// Interface descriptions: a nib is the JSON file Resources/<name>.nib of a
// bundle describing windows by name, each with its controls (the format is
// in docs/nib-format.md). Opening a nib reads and parses the file; creating a
// window checks that window's description and builds it, hidden, with its
// controls embedded as described. Controls are created in the order they are
// listed, depth first, which is also the order the keyboard focus takes.
#pragma once

#include "platform/CFBundle.h"
#include "platform/Menus.h"
#include "platform/Windows.h"

struct OpaqueIBNibRef;
typedef OpaqueIBNibRef* IBNibRef;

// No file Resources/<name>.nib, or one that cannot be read.
inline constexpr OSStatus kIBCarbonRuntimeCantFindNibFile = -10960;
// The nib has an object of that name, but not of the kind asked for (a
// menu where a window was asked for, or the other way round).
inline constexpr OSStatus kIBCarbonRuntimeObjectNotOfRequestedType = -10961;
// The nib has no object of that name.
inline constexpr OSStatus kIBCarbonRuntimeCantFindObject = -10962;
// The file is not a nib: not JSON, or a description that breaks the format
// (unknown kind, bad bounds, wrong value type ...). Nothing is created.
inline constexpr OSStatus kNibFormatErr = -10963;

// From the application's main bundle.
OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef);
// The nib keeps a reference to the bundle until it is disposed.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef);
// The window is the caller's; *outWindow is null on any failure.
OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow);
// A new menu with the ID and items of the nib's menu of that name; the caller
// owns it.
OSStatus CreateMenuFromNib(IBNibRef inNibRef, CFStringRef inName, MenuRef* outMenuRef);
// Windows and menus made from the nib are not touched.
void DisposeNibReference(IBNibRef inNibRef);
