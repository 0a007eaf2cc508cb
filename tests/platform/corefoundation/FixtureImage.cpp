// A shared object for the bundle tests to place inside a bundle and load.
#include "platform/CoreFoundation.h"

extern "C" __attribute__((visibility("default"))) CFBundleRef FixtureImageFindBundle(CFStringRef identifier)
{
    return CFBundleGetBundleWithIdentifier(identifier);
}
