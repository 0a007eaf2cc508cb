// Prints what the main bundle offers, for tests that place this program
// inside an application directory and run it.
#include <cstdio>

#include "platform/CoreFoundation.h"

// Writes one label=value line. The buffer starts out with the text for a null string, so that case
// needs no branch of its own.
static void Print(const char* label, CFStringRef text)
{
    char buffer[512] = "<null>";
    if (text)
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    std::printf("%s=%s\n", label, buffer);
}

// Each argument is a key to look up in the bundle. The results of Create and Copy calls are owned
// here and released, while the bundle and its identifier come from Get calls and are not.
int main(int argc, char** argv)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    Print("identifier", CFBundleGetIdentifier(bundle));
    for (int i = 1; i < argc; ++i) {
        CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, argv[i], kCFStringEncodingUTF8);
        CFStringRef text = CFBundleCopyLocalizedString(bundle, key, nullptr, nullptr);
        Print(argv[i], text);
        CFRelease(text);
        CFRelease(key);
    }
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    // Without a resources directory the path stays null, and the line is still printed.
    CFStringRef path = resources ? CFURLCopyFileSystemPath(resources, kCFURLPOSIXPathStyle) : nullptr;
    Print("resources", path);
    if (path)
        CFRelease(path);
    if (resources)
        CFRelease(resources);
    return 0;
}
