// Picture files, named cursors, strings and the picture/icon holder, on
// bundles made per test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "TestBundle.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"
#include "tqmResource.h"
#include "tqxResource.h"
#include "tqxSavers.h"

namespace {

// Each test gets a fresh headless state and its own bundle. SetUp resets the backend before the
// test body runs, and TearDown fails any test that leaves a file fork open, so a loader that
// forgets to close its file is caught even where the test doesn't look.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { EXPECT_EQ(FSCountOpenForks(), 0); }

    // A unique resource name, since registered cursors live as long as the
    // process.
    std::string Unique(const std::string& base)
    {
        // Appends the running test's name, so Unique("Twice") in RegisteringTwiceReadsTheFileOnce
        // gives "TwiceRegisteringTwiceReadsTheFileOnce". Two tests can then use the same base
        // without meeting each other's registrations.
        return base + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    TestBundle bundle;
};

// The string comes from a Create call, so each caller must release it.
CFStringRef Str(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// One entry per pixel, every entry the same colour, in the form WritePicture and PngBytes take.
std::vector<UInt32> Solid(int width, int height, UInt32 colour)
{
    return std::vector<UInt32>(size_t(width * height), colour);
}

TEST_F(ResourceTest, PictureFileSkipsTheHeaderAndHoldsTheRest)
{
    // Raw files of several lengths; the byte at offset i is i mod 251.
    struct Case {
        size_t fileSize;
        bool loads;
    };
    // The edge is at 512 bytes. A file of exactly that length loads as an empty handle, 513 leaves
    // one byte, 1000 leaves 488, and 511 is too short to hold the header.
    const Case cases[] = {{1000, true}, {513, true}, {512, true}, {511, false}, {0, false}};
    for (const Case& c : cases) {
        std::string bytes(c.fileSize, '\0');
        // 251 does not divide 512, so the byte at offset 512 is 10 while the byte at offset 0 is
        // 0. A loader that kept the header or skipped the wrong amount would fail the comparison
        // below.
        for (size_t i = 0; i < c.fileSize; ++i)
            bytes[i] = char(i % 251);
        const std::string name = "raw" + std::to_string(c.fileSize);
        bundle.Write(name + ".pct", bytes);
        CFStringRef ref = Str(name);
        PicHandle picture = tqmLoadPictFromBundle(bundle.Bundle(), ref, nullptr);
        CFRelease(ref);
        ASSERT_EQ(picture != nullptr, c.loads) << c.fileSize;
        // Checked for each length, before the null case leaves the loop body, so that a rejected
        // file must be closed as well as a loaded one.
        EXPECT_EQ(FSCountOpenForks(), 0);
        if (!picture)
            continue;
        ASSERT_EQ(size_t(GetHandleSize(reinterpret_cast<Handle>(picture))), c.fileSize - 512);
        EXPECT_EQ(0, std::memcmp(*reinterpret_cast<Handle>(picture), bytes.data() + 512, c.fileSize - 512));
        DisposeHandle(reinterpret_cast<Handle>(picture));
    }
}

TEST_F(ResourceTest, MissingPicturesGiveNull)
{
    // 600 bytes is longer than the 512-byte header, so the cases below can fail only because of
    // where they look, not because of the content.
    bundle.Write("sub/there.pct", std::string(600, 'x'));
    struct Case {
        const char* name;
        const char* subDir;
        bool found;
    };
    // The same name is found with its subdirectory and missed without one: a null subdirectory
    // does not search the folders below.
    const Case cases[] = {{"there", "sub", true}, {"there", nullptr, false}, {"absent", "sub", false},
                          {"there", "other", false}};
    for (const Case& c : cases) {
        CFStringRef name = Str(c.name);
        CFStringRef sub = c.subDir ? Str(c.subDir) : nullptr;
        PicHandle picture = tqmLoadPictFromBundle(bundle.Bundle(), name, sub);
        EXPECT_EQ(picture != nullptr, c.found) << c.name << " in " << (c.subDir ? c.subDir : "-");
        FSRef ref{};
        // The plain lookup must agree with the loader in every case. The extension is passed
        // separately and without its dot.
        EXPECT_EQ(tqmGetResourceFSRefFromBundle(&ref, bundle.Bundle(), name, CFSTR("pct"), sub), c.found);
        DisposeHandle(reinterpret_cast<Handle>(picture));
        CFRelease(name);
        if (sub)
            CFRelease(sub);
    }
}

TEST_F(ResourceTest, LoadedPictureKnowsItsBoundsAndDrawsScaled)
{
    // 2 x 2 picture: red, green / blue, white. Drawn into 4 x 4 each pixel
    // covers a 2 x 2 block; drawn into 1 x 2 only the nearest column stays.
    bundle.WritePicture("quad.pct", 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // Stays in scope to the end of the test, because picture is drawn in every case below and is
    // not disposed here.
    TQXResource holder(true);
    PicHandle picture = holder.LoadPICT(CFSTR("quad"), bundle.Bundle(), nullptr);
    ASSERT_NE(picture, nullptr);
    Rect bounds{};
    QDGetPictureBounds(picture, &bounds);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.bottom, 2);
    EXPECT_EQ(bounds.right, 2);

    struct Case {
        Rect target;
        std::vector<UInt32> expected;  // rows of the target, left to right
    };
    const Case cases[] = {
        {{0, 0, 4, 4},
         {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00,
          0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {{0, 0, 2, 2}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        GWorldPtr world = nullptr;
        // A depth of 32 makes each pixel one UInt32, which the reads below rely on.
        ASSERT_EQ(NewGWorld(&world, 32, &c.target, nullptr, nullptr, 0), noErr);
        {
            // The inner scope ends before the world is read and disposed. The locker, declared
            // last, unlocks the pixels first, then the saver puts the former port back, so the
            // disposed world is not left current.
            TQXGWorldSaver saver(world, nullptr);
            TQXPixMapLocker locker(GetGWorldPixMap(world));
            DrawPicture(picture, &c.target);
        }
        PixMapHandle pixels = GetGWorldPixMap(world);
        const int width = c.target.right - c.target.left;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Rows are reached through the row bytes, since a row may be longer than its visible
            // pixels. For the 4 wide target, pixel 6 is row 1, column 2, which is green.
            const UInt32* row = reinterpret_cast<const UInt32*>(GetPixBaseAddr(pixels) +
                                                                long(i / size_t(width)) * GetPixRowBytes(pixels));
            EXPECT_EQ(row[i % size_t(width)], c.expected[i]) << width << " wide, pixel " << i;
        }
        DisposeGWorld(world);
    }
}

TEST_F(ResourceTest, NamedCursorGetsTheCentreAsHotSpot)
{
    // (width - 1) / 2 and (height - 1) / 2, truncated.
    struct Case {
        int width, height;
        SInt16 hotH, hotV;
    };
    // 16 gives 15 / 2 = 7 and 15 gives 14 / 2 = 7, so both roundings are covered. The 16 x 9 case
    // gives 7 and 4, which would show the two axes being swapped.
    const Case cases[] = {{16, 16, 7, 7}, {15, 15, 7, 7}, {16, 9, 7, 4}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        // The size is part of the name because all four cases run in one test and Unique alone
        // would give them the same cursor name.
        const std::string name = Unique("Cursor") + std::to_string(c.width) + "x" + std::to_string(c.height);
        bundle.WritePicture(name + ".pct", c.width, c.height, Solid(c.width, c.height, 0xFF000000));
        CFStringRef ref = Str(name);
        EXPECT_TRUE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), ref, nullptr));
        EXPECT_TRUE(QDIsNamedPixMapCursorRegistered(name.c_str()));
        tqmSetNamedCursor(ref);
        EXPECT_EQ(headless::CursorName(), name);
        // Reads the cursor now showing, so it must follow tqmSetNamedCursor; registering alone is
        // not what is checked here.
        const PlatformCursorImage image = GetCurrentCursorImage();
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hotSpot.h, c.hotH) << name;
        EXPECT_EQ(image.hotSpot.v, c.hotV) << name;
        CFRelease(ref);
    }
}

TEST_F(ResourceTest, RegisteringTwiceReadsTheFileOnce)
{
    const std::string name = Unique("Twice");
    bundle.WritePicture(name + ".pct", 16, 16, Solid(16, 16, 0xFF202020));
    CFStringRef ref = Str(name);
    EXPECT_TRUE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), ref, nullptr));
    // With the file gone, only a registration that does not read it again
    // can succeed.
    std::filesystem::remove(bundle.Resource(name + ".pct"));
    EXPECT_TRUE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), ref, nullptr));
    CFRelease(ref);

    CFStringRef missing = Str(Unique("Missing"));
    // The counterpart of the check above: a name that was never registered and has no file fails,
    // so the second success came from the earlier registration.
    EXPECT_FALSE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), missing, nullptr));
    CFRelease(missing);
    EXPECT_FALSE(tqmRegisterNamedCursorFromBundle(bundle.Bundle(), nullptr, nullptr));
}

TEST_F(ResourceTest, SystemCursorNamesAreExactAndShowThemeCursors)
{
    struct Case {
        const char* name;
        bool system;
        const char* shown;  // the cursor name the backend reports afterwards
    };
    // The order matters. The last three cases expect the arrow that the sixth case set, so a new
    // system name belongs before "arrowCursor". The doubled ending of "pointingHandCursorCursor"
    // is the accepted spelling; the single form is tested as unknown.
    const Case cases[] = {
        {"iBeamCursor", true, "iBeam"},
        {"crossCursor", true, "cross"},
        {"plusCursor", true, "plus"},
        {"watchCursor", true, "watch"},
        {"pointingHandCursorCursor", true, "pointingHand"},
        {"arrowCursor", true, "arrow"},
        // Not system names, not registered: the cursor stays as it was (the
        // arrow the case before left).
        {"ArrowCursor", false, "arrow"},
        {"arrowcursor", false, "arrow"},
        {"pointingHandCursor", false, "arrow"},
    };
    for (const Case& c : cases) {
        CFStringRef ref = Str(c.name);
        EXPECT_EQ(tqmIsSystemNamedCursor(ref), c.system) << c.name;
        // Clears the history so that the size below counts this call alone: one entry for a system
        // name, none for an unknown one. The current cursor name must survive the clearing, or the
        // last three cases could not still see the arrow.
        headless::ClearCursorHistory();
        tqmSetNamedCursor(ref);
        EXPECT_EQ(headless::CursorName(), c.shown) << c.name;
        EXPECT_EQ(headless::CursorHistory().size(), c.system ? 1u : 0u) << c.name;
        CFRelease(ref);
    }
}

TEST_F(ResourceTest, StringsComeFromTheDefaultTableOrAreTheKey)
{
    // Only IDS_HELLO is in the table, so IDS_ABSENT has to come back as its own text.
    bundle.Write("Localizable.strings", "\"IDS_HELLO\" = \"Hello there\";\n");
    struct Case {
        const char* key;
        const char* text;
    };
    for (const Case& c : {Case{"IDS_HELLO", "Hello there"}, Case{"IDS_ABSENT", "IDS_ABSENT"}}) {
        CFStringRef key = Str(c.key);
        CFStringRef text = tqmLoadStringFromBundle(bundle.Bundle(), key);
        CFStringRef expected = Str(c.text);
        EXPECT_TRUE(CFEqual(text, expected)) << c.key;
        CFRelease(expected);
        // Released in both cases, so the result must be the caller's own reference even when it is
        // the key that comes back.
        CFRelease(text);
        CFRelease(key);
    }
}

TEST_F(ResourceTest, CommonResourceBundleLivesInThePrivateFrameworks)
{
    CFURLRef frameworks = CFBundleCopyPrivateFrameworksURL(CFBundleGetMainBundle());
    ASSERT_NE(frameworks, nullptr);
    char path[1024];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(frameworks, true, reinterpret_cast<UInt8*>(path), sizeof(path)));
    CFRelease(frameworks);
    const std::string name = Unique("Common") + ".plugin";
    const std::filesystem::path dir = std::filesystem::path(path) / name;
    // Also creates the frameworks directory itself when the test program has none, which is why
    // the end of the test may remove it.
    std::filesystem::create_directories(dir / "Contents");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the bundle is opened.
    std::ofstream(dir / "Contents" / "Info.json") << "{ \"CFBundleIdentifier\": \"org.fractalnoise.test.common\" }";

    CFStringRef ref = Str(name);
    CFBundleRef common = tqmCreateBundleCommonResource(ref);
    EXPECT_NE(common, nullptr);
    if (common)
        CFRelease(common);
    CFRelease(ref);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // Removes the frameworks directory only when nothing else is in it. The error code overloads
    // keep a failed cleanup from throwing.
    if (std::filesystem::is_empty(path, ec))
        std::filesystem::remove(path, ec);
    EXPECT_EQ(tqmCreateBundleCommonResource(CFSTR("NoSuchCommon.plugin")), nullptr);
}

TEST_F(ResourceTest, HolderDisposesOnlyWhatItOwns)
{
    struct Case {
        Boolean fRelease;
        bool disposed;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        // Sixteen unset bytes serve as the picture, since only the lifetime of the handle is
        // tested and nothing draws it.
        Handle picture = NewHandle(16);
        {
            TQXResource holder(c.fRelease);
            EXPECT_EQ(holder.Attach(reinterpret_cast<PicHandle>(picture), c.fRelease),
                      reinterpret_cast<PicHandle>(picture));
            EXPECT_TRUE(holder.IsValid());
        }
        // Looked at after the holder's scope has ended, because it is the destructor that disposes
        // or leaves the handle.
        EXPECT_EQ(!IsHandleValid(picture), c.disposed) << int(c.fRelease);
        if (!c.disposed)
            DisposeHandle(picture);
    }
    // Replacing a held picture releases it first; Detach hands it over.
    Handle first = NewHandle(8);
    Handle second = NewHandle(8);
    TQXResource holder(true);
    holder.Attach(reinterpret_cast<PicHandle>(first), true);
    holder.Attach(reinterpret_cast<PicHandle>(second), true);
    EXPECT_FALSE(IsHandleValid(first));
    // The result can be ignored because second still names the same handle. From here the test
    // owns it, and the emptied holder will not dispose it again when it goes out of scope.
    holder.Detach();
    EXPECT_FALSE(holder.IsValid());
    EXPECT_EQ(holder.GetType(), resTypeNon);
    EXPECT_TRUE(IsHandleValid(second));
    DisposeHandle(second);
}

TEST_F(ResourceTest, IconsRegisterFromIconFilesOnly)
{
    // An icon family with one PNG element, as an .icns file holds it.
    const std::vector<UInt8> png = PngBytes(2, 2, Solid(2, 2, 0xFF336699));
    Handle element = nullptr;
    ASSERT_EQ(PtrToHand(png.data(), &element, long(png.size())), noErr);
    IconFamilyHandle family = NewIconFamily();
    ASSERT_EQ(SetIconFamilyData(family, kPNGIconElementType, element), noErr);
    // The file is the family handle's bytes as they are, so this copy must be made before the
    // family is disposed below.
    bundle.Write("Swatch.icns", std::string(*reinterpret_cast<Handle>(family),
                                            size_t(GetHandleSize(reinterpret_cast<Handle>(family)))));
    bundle.Write("Broken.icns", "not an icon family");
    DisposeHandle(element);
    DisposeHandle(reinterpret_cast<Handle>(family));

    IconRef icon = nullptr;
    // The two failures are told apart: a file that isn't there gives paramErr and leaves icon
    // null, while one that is there but can't be parsed gives badIconFamilyErr.
    EXPECT_EQ(TQXResource::RegisterIconRef(CFSTR("Absent"), bundle.Bundle(), nullptr, &icon), paramErr);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(TQXResource::RegisterIconRef(CFSTR("Broken"), bundle.Bundle(), nullptr, &icon), badIconFamilyErr);

    TQXResource holder(true);
    IconRef loaded = holder.LoadIcon(CFSTR("Swatch"), bundle.Bundle(), nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(holder.GetIcon(), loaded);
    EXPECT_TRUE(IsValidIconRef(loaded));
    // A failed load releases what was held and holds nothing.
    EXPECT_EQ(holder.LoadIcon(CFSTR("Absent"), bundle.Bundle(), nullptr), nullptr);
    EXPECT_FALSE(holder.IsValid());
}

}  // namespace
