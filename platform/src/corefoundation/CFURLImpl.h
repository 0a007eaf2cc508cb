#pragma once

#include <string>

#include "corefoundation/CFRuntime.h"

// A file URL: an absolute or relative path in UTF-8, without a trailing
// slash (except the root), and whether it names a directory.
struct OpaqueCFURL final : CFRuntimeObject {
    OpaqueCFURL(CFAllocatorRef alloc, std::string path, bool directory);

    CFTypeID TypeID() const override { return kCFRuntimeURLTypeID; }
    std::string Describe() const override;
    bool SameContents(const CFRuntimeObject& other) const override;
    CFHashCode Hash() const override { return std::hash<std::string>{}(m_path); }

    std::string m_path;
    bool m_directory;
};

namespace cfurl {

const OpaqueCFURL* FromRef(CFURLRef url); // null unless a URL
CFURLRef Make(std::string path, bool directory);

} // namespace cfurl
