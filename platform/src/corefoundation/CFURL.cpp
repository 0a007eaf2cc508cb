/*
 * Builds file URLs and takes them apart as plain paths with a directory flag. New objects pass
 * through the OpaqueCFURL constructor, where Normalize drops trailing slashes, so the code that
 * looks for the last slash can take what follows it as the last component. The flag alone
 * remembers that a path is a directory, and Describe puts the slash back. The create and copy
 * calls return null for input they can't use.
 */
#include <cstring>

#include "corefoundation/CFStringImpl.h"
#include "corefoundation/CFURLImpl.h"

namespace {

// A lone slash is kept so that the root survives: "/a/b//" becomes "/a/b" and "//" becomes "/". An
// empty path stays empty.
std::string Normalize(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

OpaqueCFURL::OpaqueCFURL(CFAllocatorRef alloc, std::string path, bool directory)
    : CFRuntimeObject(alloc), m_path(Normalize(std::move(path))), m_directory(directory)
{
}

std::string OpaqueCFURL::Describe() const
{
    std::string text = m_path.starts_with('/') ? "file://" + m_path : m_path;
    if (m_directory && !text.ends_with('/'))
        text += '/';
    return text;
}

bool OpaqueCFURL::SameContents(const CFRuntimeObject& other) const
{
    // The cast is unchecked, so the caller must already know that other is a URL.
    const auto& url = static_cast<const OpaqueCFURL&>(other);
    return m_path == url.m_path && m_directory == url.m_directory;
}

namespace cfurl {

const OpaqueCFURL* FromRef(CFURLRef url)
{
    // The null test has to come first, since the type lookup goes through the object.
    if (!url || CFRuntimeFromRef(url)->TypeID() != kCFRuntimeURLTypeID)
        return nullptr;
    return static_cast<const OpaqueCFURL*>(CFRuntimeFromRef(url));
}

CFURLRef Make(std::string path, bool directory)
{
    return new OpaqueCFURL(kCFAllocatorDefault, std::move(path), directory);
}

} // namespace cfurl

CFTypeID CFURLGetTypeID()
{
    return kCFRuntimeURLTypeID;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    // FromRef rejects null and objects that are not strings before the length and the text are
    // read.
    if (!cfstring::FromRef(filePath) || pathStyle != kCFURLPOSIXPathStyle || CFStringGetLength(filePath) == 0)
        return nullptr;
    // The strict conversion is used so that text without a UTF-8 form gives null, not a path with
    // replacement characters that names some other file.
    auto path = cfstring::Encode(cfstring::Units(filePath), kCFStringEncodingUTF8);
    if (!path)
        return nullptr;
    return new OpaqueCFURL(allocator, std::move(*path), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (!buffer || bufLen <= 0)
        return nullptr;
    // The bytes are kept as they are, with no check that they are UTF-8.
    std::string path(reinterpret_cast<const char*>(buffer), size_t(bufLen));
    // The path ends at the first NUL even if bufLen counts further: the four bytes '/', 'a', NUL,
    // 'b' give "/a". A leading NUL leaves nothing and yields null.
    if (path.find('\0') != std::string::npos)
        path.resize(path.find('\0'));
    if (path.empty())
        return nullptr;
    return new OpaqueCFURL(allocator, std::move(path), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    const OpaqueCFURL* base = cfurl::FromRef(url);
    if (!base || !cfstring::FromRef(pathComponent))
        return nullptr;
    auto component = cfstring::Encode(cfstring::Units(pathComponent), kCFStringEncodingUTF8);
    if (!component)
        return nullptr;
    std::string path = base->m_path;
    // A slash is added only if neither side brings one: "/a" and "b" give "/a/b", and the root and
    // "b" give "/b". An empty component gives "/a/", which the constructor trims back to "/a".
    if (!path.ends_with('/') && !component->starts_with('/'))
        path += '/';
    return new OpaqueCFURL(allocator, path + *component, isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url)
{
    const OpaqueCFURL* base = cfurl::FromRef(url);
    if (!base)
        return nullptr;
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root is its own parent.
    size_t slash = base->m_path.rfind('/');
    std::string parent;
    if (slash == std::string::npos)
        parent = ".";
    else if (slash == 0)
        parent = "/";
    else
        parent = base->m_path.substr(0, slash);
    return new OpaqueCFURL(allocator, parent, true);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
    const OpaqueCFURL* url = cfurl::FromRef(anURL);
    if (!url || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    // Malformed bytes turn into U+FFFD here, so for such a path only
    // CFURLGetFileSystemRepresentation returns the exact bytes.
    return cfstring::Make(kCFAllocatorDefault, cfstring::FromUTF8(url->m_path));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef anURL)
{
    const OpaqueCFURL* url = cfurl::FromRef(anURL);
    if (!url)
        return nullptr;
    size_t slash = url->m_path.rfind('/');
    // The root is returned whole, because the text after its slash would be empty.
    std::string last = slash == std::string::npos || url->m_path == "/" ? url->m_path : url->m_path.substr(slash + 1);
    return cfstring::Make(kCFAllocatorDefault, cfstring::FromUTF8(last));
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL)
{
    const OpaqueCFURL* url = cfurl::FromRef(anURL);
    // This is the flag given at creation; the disk is not consulted.
    return url && url->m_directory;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef anURL, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    const OpaqueCFURL* url = cfurl::FromRef(anURL);
    // The >= keeps room for the terminating NUL: a path of 4 bytes needs a maxBufLen of at least
    // 5. On failure the buffer is left untouched.
    if (!url || !buffer || maxBufLen <= 0 || url->m_path.size() >= size_t(maxBufLen))
        return false;
    std::memcpy(buffer, url->m_path.c_str(), url->m_path.size() + 1);
    return true;
}
