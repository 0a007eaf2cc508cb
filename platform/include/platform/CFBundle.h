// Bundles: a directory holding an executable, its Info and its resources.
//
//   <Name>.plugin/Contents/Info.json       CFBundleIdentifier, CFBundleExecutable
//   <Name>.plugin/Contents/Linux/<Name>.so  (the executable, relative to Contents)
//   <Name>.plugin/Contents/Resources/       Localizable.strings and the rest
#pragma once

#include "platform/CFString.h"
#include "platform/CFURL.h"

struct OpaqueCFBundle;
typedef OpaqueCFBundle* CFBundleRef;

CFTypeID CFBundleGetTypeID();

// The bundle at a directory, or null when there is no directory. One bundle
// object per directory: creating it again returns the same object with one
// more reference. Once created, a bundle is also found by its identifier.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

// Not owned by the caller. When no known bundle has the identifier, the
// bundles that contain the loaded shared objects are registered and looked
// through, so code inside a bundle finds its own bundle by identifier.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

// The application's bundle: the directory of the executable, taking its
// resources from a Resources folder there or one level up. Not owned.
CFBundleRef CFBundleGetMainBundle();

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle); // not owned; null when the Info has none
// An Info value that is a string, or null. Not owned.
CFStringRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);     // null when the Info names none
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle); // null when there is none
CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle);  // Contents/Frameworks, whether it exists or not

// Resources/[subDirName/]resourceName[.resourceType] when that file exists,
// else null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);

// The text for key in Resources/<tableName>.strings (Localizable when
// tableName is null). A missing key, table or bundle gives value, or the key
// itself when value is null or empty. The caller owns the result.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName);
