/*
 * Exercises icon references, icon families and icon suites, from the bytes in memory to the pixels
 * drawn. Solid-colour PNG families are built in handles, written out as files where a registration
 * needs one, and plotted into an 8 x 8 offscreen world whose pixels At reads back. Registrations
 * outlast the call that makes them and the tests share one creator and type pair, so TearDown
 * removes it. Handles are freed by hand, except for those given to a suite.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngBytes.h"
#include "platform/Carbon.h"
#include "platform/CoreFoundation.h"

namespace {

namespace fs = std::filesystem;

constexpr OSType kUnknown = FOUR_CHAR_CODE("????");
// Pixels are 32 bits with alpha in the top byte, then red, green and blue; both colours are fully
// opaque.
constexpr UInt32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// Copies the bytes into a new handle, which the caller must dispose of or hand on.
Handle HandleOfBytes(const std::vector<UInt8>& bytes)
{
    Handle h = nullptr;
    EXPECT_EQ(noErr, PtrToHand(bytes.data(), &h, long(bytes.size())));
    return h;
}

// A family with one element: PNG data of a solid image.
IconFamilyHandle SolidFamily(UInt32 colour)
{
    IconFamilyHandle family = NewIconFamily();
    Handle png = HandleOfBytes(PngBytes(4, 4, std::vector<UInt32>(16, colour)));
    EXPECT_EQ(noErr, SetIconFamilyData(family, kPNGIconElementType, png));
    // The family has its own copy of the PNG, so this handle can go; the family itself is the
    // caller's to dispose of.
    DisposeHandle(png);
    return family;
}

class IconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(FN_BINARY_DIR) / ("icons_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        const Rect bounds{0, 0, 8, 8};
        ASSERT_EQ(noErr, NewGWorld(&m_world, 32, &bounds, nullptr, nullptr, 0));
        // Makes the world the current port, which is where the plot calls draw.
        SetGWorld(m_world, nullptr);
    }
    void TearDown() override
    {
        // The result is not checked, since a test that registered nothing, or failed early, has
        // nothing to remove.
        UnregisterIconRef(kUnknown, kUnknown);
        DisposeGWorld(m_world);
        fs::remove_all(m_dir);
    }

    // The handle already holds the file layout, so its bytes are written as they are. The stream
    // closes on return, before a caller makes a reference to the file.
    fs::path WriteFamily(const std::string& name, IconFamilyHandle family)
    {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        Handle h = reinterpret_cast<Handle>(family);
        out.write(*h, GetHandleSize(h));
        return path;
    }

    FSRef RefFor(const fs::path& path)
    {
        FSRef ref{};
        CFStringRef s = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
        EXPECT_TRUE(CFURLGetFSRef(url, &ref));
        CFRelease(url);
        CFRelease(s);
        return ref;
    }

    // Both coordinates must be 0 to 7; rows are 8 pixels long, so At(3, 3) reads index 27.
    UInt32 At(int h, int v) const { return GetPortPixels(m_world)[v * 8 + h]; }

    fs::path m_dir;
    GWorldPtr m_world = nullptr;
};

UInt16 Owners(IconRef icon)
{
    UInt16 owners = 0;
    EXPECT_EQ(noErr, GetIconRefOwners(icon, &owners));
    return owners;
}

TEST_F(IconsTest, RegisteredIconLivesUntilUnregisteredAndReleased)
{
    IconFamilyHandle family = SolidFamily(kRed);
    const FSRef file = RefFor(WriteFamily("Red.icns", family));
    DisposeHandle(reinterpret_cast<Handle>(family));

    IconRef icon = nullptr;
    ASSERT_EQ(noErr, RegisterIconRefFromFSRef(kUnknown, kUnknown, &file, &icon));
    ASSERT_TRUE(IsValidIconRef(icon));
    EXPECT_EQ(2, Owners(icon));  // the registration and the caller
    IconRef again = nullptr;
    // The same pair with the same file gives the same icon and one more owner, not a second icon.
    ASSERT_EQ(noErr, RegisterIconRefFromFSRef(kUnknown, kUnknown, &file, &again));
    EXPECT_EQ(icon, again);
    EXPECT_EQ(3, Owners(icon));

    EXPECT_EQ(noErr, ReleaseIconRef(again));
    EXPECT_EQ(noErr, ReleaseIconRef(icon));
    // Two releases take the count from 3 to 1, and the registration alone keeps the icon alive
    // until it is removed below.
    EXPECT_TRUE(IsValidIconRef(icon));
    EXPECT_EQ(noErr, UnregisterIconRef(kUnknown, kUnknown));
    EXPECT_FALSE(IsValidIconRef(icon));
    EXPECT_EQ(invalidIconRefErr, ReleaseIconRef(icon));
}

TEST_F(IconsTest, RegisteringThePairWithAnotherFileKeepsTheFirstIconForItsHolder)
{
    IconFamilyHandle red = SolidFamily(kRed), blue = SolidFamily(kBlue);
    const FSRef redFile = RefFor(WriteFamily("Red.icns", red)), blueFile = RefFor(WriteFamily("Blue.icns", blue));
    IconRef first = nullptr, second = nullptr;
    ASSERT_EQ(noErr, RegisterIconRefFromFSRef(kUnknown, kUnknown, &redFile, &first));
    // The pair now stands for the blue file. The red icon loses the registration as an owner and
    // lives on through first alone, which is why a single release ends it below.
    ASSERT_EQ(noErr, RegisterIconRefFromFSRef(kUnknown, kUnknown, &blueFile, &second));
    EXPECT_NE(first, second);
    const Rect all{0, 0, 8, 8};
    EXPECT_EQ(noErr, PlotIconRef(&all, kAlignNone, kTransformNone, kIconServicesNormalUsageFlag, first));
    EXPECT_EQ(kRed, At(3, 3));
    EXPECT_EQ(noErr, PlotIconRef(&all, kAlignNone, kTransformNone, kIconServicesNormalUsageFlag, second));
    EXPECT_EQ(kBlue, At(3, 3));
    ReleaseIconRef(first);
    EXPECT_FALSE(IsValidIconRef(first));
    ReleaseIconRef(second);
    DisposeHandle(reinterpret_cast<Handle>(red));
    DisposeHandle(reinterpret_cast<Handle>(blue));
}

TEST_F(IconsTest, FilesThatAreNotIconFamiliesAreRefused)
{
    const fs::path text = m_dir / "Text.icns";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is registered.
    std::ofstream(text) << "not an icon family";
    const fs::path truncated = m_dir / "Short.icns";
    {
        // The block closes the stream before the file is used. The 20 bytes cover the 8-byte
        // family header, the 8-byte element header and 4 bytes of PNG.
        IconFamilyHandle family = SolidFamily(kRed);
        std::ofstream out(truncated, std::ios::binary);
        out.write(*reinterpret_cast<Handle>(family), 20);  // the header promises more
        DisposeHandle(reinterpret_cast<Handle>(family));
    }
    const FSRef bogus{};
    struct Case {
        const char* name;
        FSRef ref;
        OSErr result;
    } cases[] = {{"text", RefFor(text), badIconFamilyErr},
                 {"truncated", RefFor(truncated), badIconFamilyErr},
                 {"no reference", bogus, fnfErr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value so that the check below shows that a refusal resets it to
        // null.
        IconRef icon = reinterpret_cast<IconRef>(1);
        EXPECT_EQ(c.result, RegisterIconRefFromFSRef(kUnknown, kUnknown, &c.ref, &icon));
        EXPECT_EQ(nullptr, icon);
    }
    IconRef none = nullptr;
    // None of the refused files may have left a registration behind for the pair.
    EXPECT_EQ(noSuchIconErr, GetIconRef(0, kUnknown, kUnknown, &none));
}

TEST_F(IconsTest, PlotIconRefScalesAndTransforms)
{
    IconFamilyHandle family = SolidFamily(kRed);
    IconRef icon = nullptr;
    Handle h = reinterpret_cast<Handle>(family);
    ASSERT_EQ(noErr, GetIconRefFromIconFamilyPtr(*family, GetHandleSize(h), &icon));
    DisposeHandle(h);  // the icon keeps its own copy
    // Rect runs top, left, bottom, right, so this is columns 4 to 7 over the full height. The 4 x
    // 4 image is stretched to twice its height, and column 3 stays untouched.
    const Rect right{0, 4, 8, 8};
    ASSERT_EQ(noErr, PlotIconRef(&right, kAlignNone, kTransformNone, kIconServicesNormalUsageFlag, icon));
    EXPECT_EQ(0u, At(3, 0));
    EXPECT_EQ(kRed, At(4, 0));
    EXPECT_EQ(kRed, At(7, 7));
    // Disabled: half the coverage, laid over transparent pixels.
    const Rect left{0, 0, 8, 4};
    ASSERT_EQ(noErr, PlotIconRef(&left, kAlignNone, kTransformDisabled, kIconServicesNormalUsageFlag, icon));
    // Alpha 255 halves to 127, or 0x7F, while the red value stays at full strength because the
    // pixel is not premultiplied.
    EXPECT_EQ(0x7FFF0000u, At(0, 0));
    ReleaseIconRef(icon);
    // No registration holds this icon, so the caller's one release ends it.
    EXPECT_FALSE(IsValidIconRef(icon));
}

TEST_F(IconsTest, FamilyElementsAreSetReplacedAndReadBack)
{
    IconFamilyHandle family = NewIconFamily();
    Handle one = HandleOfBytes({1, 2, 3}), two = HandleOfBytes({9, 8}), out = NewHandle(0);
    const OSType other = FOUR_CHAR_CODE("abcd");
    ASSERT_EQ(noErr, SetIconFamilyData(family, other, one));
    ASSERT_EQ(noErr, SetIconFamilyData(family, kPictureIconElementType, one));
    ASSERT_EQ(noErr, SetIconFamilyData(family, other, two));
    // An 8-byte family header, then an 8-byte header for each element with its data: 8 + 10 + 11 =
    // 29. Had the second set of the same type been added rather than replaced, the size would be
    // 40.
    EXPECT_EQ(8 + (8 + 2) + (8 + 3), (**family).resourceSize);
    ASSERT_EQ(noErr, GetIconFamilyData(family, other, out));
    EXPECT_EQ(std::string("\x09\x08", 2), std::string(*out, size_t(GetHandleSize(out))));
    EXPECT_EQ(noSuchIconErr, GetIconFamilyData(family, kSmall8BitMask, out));

    // An empty handle starts a family of its own.
    auto fresh = reinterpret_cast<IconFamilyHandle>(NewHandle(0));
    // The handle grows in place and gets the family header as well as the element, 8 + 8 + 3 = 19
    // bytes.
    ASSERT_EQ(noErr, SetIconFamilyData(fresh, other, one));
    EXPECT_EQ(kIconFamilyType, (**fresh).resourceType);
    EXPECT_EQ(8 + 8 + 3, (**fresh).resourceSize);
    // Nine bytes are neither empty nor too short for a header, so it is the content that gets this
    // handle refused.
    Handle notAFamily = HandleOfBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(badIconFamilyErr, SetIconFamilyData(reinterpret_cast<IconFamilyHandle>(notAFamily), other, one));
    for (Handle h : {one, two, out, notAFamily, reinterpret_cast<Handle>(family), reinterpret_cast<Handle>(fresh)})
        DisposeHandle(h);
}

// The toolkit's small icon from a picture: the picture in a family, the
// family as a suite, and a 16 x 16 mask beside it.
TEST_F(IconsTest, SuiteFromAFamilyDrawsThroughItsMask)
{
    const Rect frame{0, 0, 16, 16};
    // Drawing between OpenPicture and ClosePicture is recorded, not painted, so the world stays
    // blank for the checks on the left half.
    PicHandle picture = OpenPicture(&frame);
    const RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    PaintRect(&frame);
    ClosePicture();
    IconFamilyHandle family = NewIconFamily();
    ASSERT_EQ(noErr, SetIconFamilyData(family, kPictureIconElementType, reinterpret_cast<Handle>(picture)));
    IconSuiteRef suite = nullptr;
    ASSERT_EQ(noErr, IconFamilyToIconSuite(family, kSelectorAllAvailableData, &suite));
    Handle inSuite = nullptr;
    ASSERT_EQ(noErr, GetIconFromSuite(&inSuite, suite, kPictureIconElementType));
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picture)), GetHandleSize(inSuite));

    // One byte of coverage for each pixel of a 16 x 16 icon, row by row.
    std::vector<UInt8> mask(256, 0);
    for (int v = 0; v < 16; ++v)
        for (int h = 8; h < 16; ++h)
            mask[size_t(v * 16 + h)] = 0xFF;  // right half only
    // The new handle passes to the suite and is not disposed of here.
    ASSERT_EQ(noErr, AddIconToSuite(HandleOfBytes(mask), suite, kSmall8BitMask));
    const Rect all{0, 0, 8, 8};
    ASSERT_EQ(noErr, PlotIconSuite(&all, kAlignNone, kTransformNone, suite));
    // The 16-pixel icon is drawn at half size, so mask columns 8 to 15 land on 4 to 7 and the left
    // half stays clear.
    EXPECT_EQ(0u, At(0, 0));
    EXPECT_EQ(0u, At(3, 7));
    EXPECT_EQ(kBlue, At(4, 0));
    EXPECT_EQ(kBlue, At(7, 7));
    // Passing true disposes of the icon data too, the mask handle included, so inSuite must not be
    // used after this. The picture and the family are separate and are freed below.
    EXPECT_EQ(noErr, DisposeIconSuite(suite, true));
    KillPicture(picture);
    DisposeHandle(reinterpret_cast<Handle>(family));
}

}  // namespace
