// A bundle directory made for one test in a temporary folder and removed
// after it: Contents/Info.json with a unique identifier, and resources
// written as files (pictures through the platform's own picture writer).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngBytes.h"
#include "platform/CoreFoundation.h"
#include "platform/Pictures.h"

// Builds a throwaway plug-in bundle on disk and opens it as a CFBundle on request. The constructor
// makes the folder and writes the property file; tests then add resources by name, and the
// destructor releases the bundle before deleting the folder. Copying is disabled because two
// objects would release and delete the same things.
class TestBundle {
public:
    TestBundle()
    {
        // mkdtemp replaces the six X's in place, so afterwards the string holds the real folder
        // name.
        std::string pattern = (std::filesystem::temp_directory_path() / "fn-bundle-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = std::filesystem::canonical(pattern);
        m_path = m_dir / "Test.plugin";
        // The path climbs from Contents/Resources to Contents. A folder named fn-bundle-a1B2c3
        // gives the identifier org.fractalnoise.test.fn-bundle-a1B2c3, so two live bundles do not
        // share one.
        Write("../Info.json", "{ \"CFBundleIdentifier\": \"org.fractalnoise.test." + m_dir.filename().string() +
                                  "\", \"CFBundleExecutable\": \"Linux/Test.so\" }");
    }
    ~TestBundle()
    {
        if (m_bundle)
            CFRelease(m_bundle);
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

    // A file under Contents/Resources.
    std::filesystem::path Resource(const std::string& name) const { return m_path / "Contents" / "Resources" / name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = Resource(name);
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are out of its
        // buffer when Write returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A picture file of the PNG image (pixels 0xAARRGGBB, rows top down).
    void WritePicture(const std::string& name, int width, int height, const std::vector<UInt32>& pixels) const
    {
        const std::vector<UInt8> png = PngBytes(width, height, pixels);
        PicHandle picture = QDCreatePictureFromPNG(png.data(), Size(png.size()));
        ASSERT_NE(picture, nullptr);
        const std::filesystem::path path = Resource(name);
        std::filesystem::create_directories(path.parent_path());
        EXPECT_EQ(QDWritePictureFile(picture, path.c_str()), noErr);
        KillPicture(picture);
    }

    // Created on the first call and kept; later calls return the same reference. This object owns
    // it, so callers must not release it.
    CFBundleRef Bundle()
    {
        if (!m_bundle) {
            CFStringRef text = CFStringCreateWithCString(nullptr, m_path.c_str(), kCFStringEncodingUTF8);
            // The last argument marks the path as a directory, which a bundle is.
            CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, true);
            m_bundle = CFBundleCreate(nullptr, url);
            CFRelease(url);
            CFRelease(text);
        }
        return m_bundle;
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_path;
    CFBundleRef m_bundle = nullptr;
};
