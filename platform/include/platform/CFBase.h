// Reference-counted platform objects: the common base of strings, URLs and
// bundles.
//
// Every reference is a pointer to one of our own runtime objects. The Create
// and Copy functions hand the caller one reference, which it gives back with
// CFRelease; the Get functions hand out a reference the caller does not own.
#pragma once

#include "platform/MacTypes.h"

// Signed and pointer-sized, so "%ld" formats it on every target we build.
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;

typedef const void* CFTypeRef;

struct OpaqueCFAllocator;
// Only the default allocator exists; it is null, as is kCFAllocatorDefault.
typedef const OpaqueCFAllocator* CFAllocatorRef;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct OpaqueCFDictionary;
// Format options are accepted for the signature's sake; only null is used.
typedef const OpaqueCFDictionary* CFDictionaryRef;

struct OpaqueCFString;
typedef const OpaqueCFString* CFStringRef;
typedef OpaqueCFString* CFMutableStringRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return CFRange{location, length};
}

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

// Retain and release accept null and do nothing with it. Constant strings
// (CFSTR) are immortal: their count stays at a large fixed value.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf); // 0 for null

CFTypeID CFGetTypeID(CFTypeRef cf); // CFNullGetTypeID() for null
CFTypeID CFNullGetTypeID();

// A readable description; for a string, the string itself. Null for null.
CFStringRef CFCopyDescription(CFTypeRef cf);

// Same type and same contents; false when either side is null.
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);

CFAllocatorRef CFGetAllocator(CFTypeRef cf);
