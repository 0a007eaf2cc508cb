#include "platform/CoreFoundation.h"

// Text on this platform is UTF-8 throughout.
CFStringEncoding GetApplicationTextEncoding()
{
    return kCFStringEncodingUTF8;
}
