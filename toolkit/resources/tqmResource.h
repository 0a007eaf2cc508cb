// Resources of a bundle: localized strings, picture files (.pct: a 512-byte
// header, then the picture data), file references and named cursors made
// from picture files. A null bundle means the application's main bundle.
// Failures give null or false and leave nothing open or allocated.
#pragma once

#include "platform/CFBundle.h"
#include "platform/Files.h"
#include "platform/Pictures.h"

// The bundle <name> in the main bundle's private frameworks; the caller owns
// it.
CFBundleRef tqmCreateBundleCommonResource(CFStringRef refBundleName);
// The text for the key in the default strings table, or the key itself; the
// caller owns it.
CFStringRef tqmLoadStringFromBundle(CFBundleRef refBundle, CFStringRef refKeyString);
// The caller owns the handle.
PicHandle tqmLoadPictFromBundle(CFBundleRef refBundle, CFStringRef refResourceName, CFStringRef refSubDirName);
Boolean tqmGetResourceFSRefFromBundle(FSRef* fsRef, CFBundleRef refBundle, CFStringRef refResourceName,
                                      CFStringRef refResType, CFStringRef refSubDirName);
// One of "arrowCursor", "iBeamCursor", "crossCursor", "plusCursor",
// "watchCursor", "pointingHandCursorCursor", exactly.
Boolean tqmIsSystemNamedCursor(CFStringRef refResourceName);
// Registers the picture <name>.pct as a colour cursor named <name>, its hot
// spot at the centre pixel; true at once when the name is registered already.
Boolean tqmRegisterNamedCursorFromBundle(CFBundleRef refBundle, CFStringRef refResourceName,
                                         CFStringRef refSubDirName);
// Shows the system or registered cursor of that name; any other name leaves
// the cursor as it is.
void tqmSetNamedCursor(CFStringRef refResourceName);
