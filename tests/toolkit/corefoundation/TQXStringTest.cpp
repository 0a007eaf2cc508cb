/*
 * Checks reference counting, creation, conversion and copy-before-edit in the string wrappers,
 * mostly by comparing CFGetRetainCount before, during and after a wrapper's scope. MakeString
 * supplies strings that the test itself owns, Text turns results back into bytes for comparison,
 * and SlotView opens the wrapper's storage to inspection. The inner brace blocks carry meaning: a
 * wrapper's destructor runs at the closing brace, and the count read after it shows what was given
 * back. The fixture builds a small localized bundle on disk before each of its tests and removes
 * it afterwards.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "tqxMutableString.h"

namespace fs = std::filesystem;

namespace {

// The caller owns the one reference returned and must either CFRelease it or let a wrapper adopt
// it by passing false.
CFStringRef MakeString(const char* utf8)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8);
}

std::string Text(CFStringRef str)
{
    char buffer[512];
    return str && CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<none>";
}

// Exposes the storage so the aliasing of the one slot can be checked.
class SlotView : public TQXMutableString {
public:
    // The three members have different pointer types, so their addresses are compared as plain
    // void pointers.
    bool AllAliasOneSlot() const
    {
        return static_cast<const void*>(&m_refString) == static_cast<const void*>(&m_refObject) &&
               static_cast<const void*>(&m_refMutableString) == static_cast<const void*>(&m_refObject);
    }
    // Tells whether the string held may be edited in place instead of being copied first.
    Boolean IsMutable() const { return m_fMutable; }
};

} // namespace

TEST(TQXCFObject, WrappingRetainsOrAdopts)
{
    CFStringRef str = MakeString("shared");
    {
        // With true the wrapper adds its own reference, 1 to 2, and its destructor takes the count
        // back to 1.
        TQXString shared(str, true);
        EXPECT_EQ(CFGetRetainCount(str), 2);
        EXPECT_EQ(shared.GetRetainCount(), 2);
    }
    EXPECT_EQ(CFGetRetainCount(str), 1);

    CFRetain(str); // the reference the wrapper adopts
    {
        // With false nothing is retained: the count stays at 2 inside the block, and the
        // destructor spends the adopted reference.
        TQXString adopted(str, false);
        EXPECT_EQ(CFGetRetainCount(str), 2);
    }
    EXPECT_EQ(CFGetRetainCount(str), 1);

    CFRetain(str);
    CFTypeRef detached;
    {
        TQXString wrapper(str, false);
        // Detach empties the wrapper and passes its reference to the caller, who now owes the
        // release.
        detached = wrapper.Detach();
        EXPECT_FALSE(wrapper.IsValid());
    }
    EXPECT_EQ(detached, str);
    EXPECT_EQ(CFGetRetainCount(str), 2) << "destroying a detached wrapper releases nothing";
    CFRelease(detached);
    CFRelease(str);
}

TEST(TQXCFObject, AttachRetainReleaseAndCopies)
{
    CFStringRef a = MakeString("a");
    CFStringRef b = MakeString("b");
    // The wrapper adopts the only reference to a, so the test must not release a itself.
    TQXString wrapper(a, false);
    wrapper.Attach(b, true); // releases a (the last reference), shares b
    EXPECT_EQ(CFGetRetainCount(b), 2);
    EXPECT_TRUE(wrapper.Equal(b));

    // Attaching what is already held must not free it on the way.
    wrapper.Attach(b, true);
    EXPECT_EQ(CFGetRetainCount(b), 2);
    EXPECT_EQ(Text(wrapper), "b");

    // Retain hands out a further reference that the caller has to release; the wrapper's own one
    // is untouched.
    CFTypeRef extra = wrapper.Retain();
    EXPECT_EQ(CFGetRetainCount(b), 3);
    CFRelease(extra);
    {
        // Copy construction and assignment each add a reference, 2 + 1 + 1 = 4, and both are given
        // back at the end of the block.
        TQXString copy(wrapper);
        TQXString assigned;
        assigned = wrapper;
        EXPECT_EQ(CFGetRetainCount(b), 4);
        EXPECT_EQ(static_cast<CFStringRef>(copy), b);
    }
    EXPECT_EQ(CFGetRetainCount(b), 2);
    // Release drops the wrapper's reference and empties it, leaving just the reference from
    // MakeString.
    wrapper.Release();
    EXPECT_FALSE(wrapper.IsValid());
    EXPECT_EQ(CFGetRetainCount(b), 1);
    CFRelease(b);
}

TEST(TQXCFObject, EmptyObjectQueries)
{
    TQXString empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetTypeID(), CFNullGetTypeID());
    EXPECT_EQ(empty.GetRetainCount(), 0);
    EXPECT_EQ(empty.GetDescription(), nullptr);
    EXPECT_EQ(empty.Retain(), nullptr);
    // Releasing an empty wrapper has to be harmless.
    empty.Release();

    TQXString text("described", kCFStringEncodingUTF8, kCFAllocatorDefault);
    EXPECT_EQ(text.GetTypeID(), CFStringGetTypeID());
    // The description is a new reference owned by the caller, hence the CFRelease below.
    CFStringRef description = text.GetDescription();
    EXPECT_EQ(Text(description), "described");
    CFRelease(description);
    EXPECT_EQ(text.GetAllocator(), kCFAllocatorDefault);
}

TEST(TQXString, OneSlotForTheWholeHierarchy)
{
    SlotView view;
    EXPECT_TRUE(view.AllAliasOneSlot());
    // The pointer is stored once and read back through both conversions. The const_cast serves the
    // comparison; nothing is edited.
    view.Attach(CFSTR("x"), true);
    EXPECT_EQ(static_cast<CFStringRef>(view), CFSTR("x"));
    EXPECT_EQ(static_cast<CFMutableStringRef>(view), const_cast<CFMutableStringRef>(CFSTR("x")));
}

TEST(TQXString, CreateFromCAndPascalStrings)
{
    // C3 A9 is one accented letter in UTF-8, so five bytes give a length of four.
    TQXString utf8("caf\xC3\xA9", kCFStringEncodingUTF8, kCFAllocatorDefault);
    EXPECT_EQ(CFStringGetLength(utf8), 4);
    // A Pascal string starts with its length, here 4, and has no terminator; 0x8E is the same
    // accented letter in Mac Roman.
    const unsigned char pascal[] = {4, 'c', 'a', 'f', 0x8E};
    TQXString roman(pascal, kCFStringEncodingMacRoman, kCFAllocatorDefault);
    EXPECT_TRUE(roman.Equal(utf8));

    // -1 is the application's encoding, UTF-8: two bytes make one character.
    TQXString app("caf\xC3\xA9", CFStringEncoding(-1), kCFAllocatorDefault);
    EXPECT_TRUE(app.Equal(utf8));

    // The byte FF cannot occur in UTF-8, so creation fails and the wrapper stays empty.
    TQXString invalid("\xFF", kCFStringEncodingUTF8, kCFAllocatorDefault);
    EXPECT_FALSE(invalid.IsValid());

    // Creating again replaces (and releases) the string held.
    CFStringRef held = utf8;
    // The extra reference keeps the old string alive so its count can still be read after Create
    // has dropped the wrapper's share.
    CFRetain(held);
    utf8.Create("new", kCFStringEncodingASCII, kCFAllocatorDefault);
    EXPECT_EQ(CFGetRetainCount(held), 1);
    CFRelease(held);
    EXPECT_EQ(Text(utf8), "new");
}

TEST(TQXString, ConversionsBackToBuffers)
{
    char buffer[8];
    // The filler shows that a failed conversion leaves the first byte alone.
    std::memset(buffer, 'x', sizeof buffer);
    TQXString empty;
    EXPECT_FALSE(empty.GetCString(buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(buffer[0], 'x');
    Str255 pascal = {0};
    EXPECT_FALSE(empty.GetPascalString(pascal, sizeof pascal, kCFStringEncodingUTF8));

    TQXString text("\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8, kCFAllocatorDefault);
    // The three characters take five bytes in UTF-8, so a size of 5 has no room for the terminator
    // and 6 just fits. Mac Roman needs 3 + 1 = 4.
    EXPECT_FALSE(text.GetCString(buffer, 5, CFStringEncoding(-1)));
    ASSERT_TRUE(text.GetCString(buffer, 6, CFStringEncoding(-1)));
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(text.GetCString(buffer, 4, kCFStringEncodingMacRoman));
    EXPECT_STREQ(buffer, "\x8Et\x8E");
    // The size is ample here; it fails because ASCII has no accented letter.
    EXPECT_FALSE(text.GetCString(buffer, sizeof buffer, kCFStringEncodingASCII));

    ASSERT_TRUE(text.GetPascalString(pascal, sizeof pascal, CFStringEncoding(-1)));
    // The length byte counts encoded bytes, five, not the three characters. With that byte in
    // front the result needs six, so a size of 5 fails below.
    EXPECT_EQ(pascal[0], 5);
    EXPECT_FALSE(text.GetPascalString(pascal, 5, CFStringEncoding(-1)));
}

TEST(TQXString, CreateFormat)
{
    TQXString tag;
    tag.CreateFormat(CFSTR("R:%d G:%d B:%d"), 255, 0, 17);
    EXPECT_EQ(Text(tag), "R:255 G:0 B:17");
    TQXString value;
    // Variadic arguments get no conversion to CFStringRef, so the wrapper must be cast before %@
    // can use it.
    value.CreateFormat(CFSTR("%.1f %@"), 2.26, static_cast<CFStringRef>(tag));
    EXPECT_EQ(Text(value), "2.3 R:255 G:0 B:17");
}

class TQXStringBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // finished name is read back from it.
        std::string pattern = (fs::temp_directory_path() / "tqx-bundle-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::path resources = m_dir / "Strings.plugin/Contents/Resources";
        fs::create_directories(resources);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the bundle is opened. The unique directory name gives each bundle its own identifier.
        std::ofstream(m_dir / "Strings.plugin/Contents/Info.json")
            << "{ \"CFBundleIdentifier\": \"org.test.tqx." << m_dir.filename().string() << "\" }";
        std::ofstream(resources / "Localizable.strings") << "\"IDS_FILTER\" = \"Fractal Noise\";\n";
        std::ofstream(resources / "Dialog.strings") << "\"IDS_FILTER\" = \"Dialog text\";\n";
        CFStringRef path = MakeString((m_dir / "Strings.plugin").c_str());
        CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
        m_bundle = CFBundleCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        CFRelease(path);
        ASSERT_NE(m_bundle, nullptr);
    }
    void TearDown() override
    {
        CFRelease(m_bundle);
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    CFBundleRef m_bundle = nullptr;
};

TEST_F(TQXStringBundle, LocalizedStringWithKeyFallback)
{
    TQXString key("IDS_FILTER", kCFStringEncodingUTF8, kCFAllocatorDefault);
    TQXString text;
    // A null table name reads Localizable.strings; the next lookup names the Dialog table and
    // finds another text for the same key.
    text.CreateLocalizedString(key, nullptr, m_bundle);
    EXPECT_EQ(Text(text), "Fractal Noise");
    text.CreateLocalizedString(key, CFSTR("Dialog"), m_bundle);
    EXPECT_EQ(Text(text), "Dialog text");

    TQXString missing("IDS_NOT_THERE", kCFStringEncodingUTF8, kCFAllocatorDefault);
    text.CreateLocalizedString(missing, nullptr, m_bundle);
    EXPECT_EQ(Text(text), "IDS_NOT_THERE");
    EXPECT_EQ(missing.GetRetainCount(), 2) << "the fallback is the key, shared";
    text.Release();
    EXPECT_EQ(missing.GetRetainCount(), 1);

    // No bundle: the main bundle, which for this test program has no texts.
    text.CreateLocalizedString(key, nullptr, nullptr);
    EXPECT_EQ(Text(text), "IDS_FILTER");

    // The string held may itself be the key.
    TQXString self("IDS_FILTER", kCFStringEncodingUTF8, kCFAllocatorDefault);
    // The key must stay alive until the lookup is over, although the result replaces it in the
    // same wrapper.
    self.CreateLocalizedString(self, nullptr, m_bundle);
    EXPECT_EQ(Text(self), "Fractal Noise");
}

TEST(TQXMutableString, EditingASharedStringCopiesIt)
{
    CFStringRef shared = MakeString("shared");
    {
        TQXMutableString edit(shared, true);
        EXPECT_EQ(CFGetRetainCount(shared), 2);
        // Append works on a private copy, so the shared string keeps its text and loses the
        // wrapper's reference, 2 to 1.
        edit.Append(CFSTR("+1"));
        EXPECT_EQ(Text(shared), "shared");
        EXPECT_EQ(CFGetRetainCount(shared), 1) << "the wrapper's reference to the shared string is given back";
        EXPECT_EQ(Text(edit), "shared+1");
    }

    // Even a mutable string handed in is copied before the first edit.
    CFMutableStringRef mutableShared = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, shared);
    {
        TQXMutableString edit(mutableShared, true);
        // Removes the three characters from index 0, "sha", from the copy.
        edit.Delete(CFRangeMake(0, 3));
        EXPECT_EQ(Text(mutableShared), "shared");
        EXPECT_EQ(Text(edit), "red");
    }
    EXPECT_EQ(CFGetRetainCount(mutableShared), 1);
    CFRelease(mutableShared);
    CFRelease(shared);
}

TEST(TQXMutableString, OwnMutableStringIsEditedInPlace)
{
    SlotView str;
    str.CreateMutable(0, kCFAllocatorDefault);
    EXPECT_TRUE(str.IsMutable());
    // Comparing this pointer after the appends shows that the same object was edited, not
    // replaced.
    CFStringRef before = str;
    str.Append("0123456789", kCFStringEncodingASCII);
    str.Append(CFSTR("-."));
    EXPECT_EQ(static_cast<CFStringRef>(str), before);
    EXPECT_EQ(Text(str), "0123456789-.");
    // The range 10 to 15 runs past the 12 characters present; just the two that exist are removed.
    str.Delete(CFRangeMake(10, 5));
    EXPECT_EQ(Text(str), "0123456789");

    // Attaching a foreign string ends the licence to edit in place.
    CFStringRef foreign = MakeString("foreign");
    str.Attach(foreign, true);
    EXPECT_FALSE(str.IsMutable());
    str.Append(CFSTR("!"));
    EXPECT_EQ(Text(foreign), "foreign");
    EXPECT_EQ(Text(str), "foreign!");
    EXPECT_EQ(CFGetRetainCount(foreign), 1);
    CFRelease(foreign);
}

TEST(TQXMutableString, ConvertMutableFromEveryState)
{
    SlotView empty;
    // With nothing to copy, the conversion makes a new empty mutable string.
    empty.ConvertMutable();
    EXPECT_TRUE(empty.IsValid());
    EXPECT_TRUE(empty.IsMutable());
    EXPECT_EQ(CFStringGetLength(empty), 0);

    SlotView released;
    released.CreateMutable(0, kCFAllocatorDefault);
    // Append after Release has to start a new string, not use the one let go.
    released.Release();
    released.Append("x", kCFStringEncodingASCII);
    EXPECT_EQ(Text(released), "x");

    SlotView copied;
    copied.CreateMutable(CFSTR("seed"), 0, kCFAllocatorDefault);
    EXPECT_TRUE(copied.IsMutable());
    copied.Append(CFSTR("ed"));
    EXPECT_EQ(Text(copied), "seeded");
    EXPECT_EQ(Text(CFSTR("seed")), "seed");
}

TEST(TQXMutableString, AppendWithApplicationEncoding)
{
    TQXMutableString str;
    str.Append("\xC3\xA9", CFStringEncoding(-1));
    ASSERT_EQ(CFStringGetLength(str), 1);
    EXPECT_EQ(CFStringGetCharacterAtIndex(str, 0), 0x00E9);
    // The same two bytes are two characters in Mac Roman, so the length goes from 1 to 3.
    str.Append("\xC3\xA9", kCFStringEncodingMacRoman);
    EXPECT_EQ(CFStringGetLength(str), 3);
}

TEST(TQXMutableString, CopiesDoNotShareEdits)
{
    TQXMutableString original;
    original.CreateMutable(CFSTR("base"), 0, kCFAllocatorDefault);
    // The original is already mutable, yet an edit through either wrapper must not show in the
    // other.
    TQXMutableString copy(original);
    copy.Append(CFSTR("+copy"));
    original.Append(CFSTR("+original"));
    EXPECT_EQ(Text(copy), "base+copy");
    EXPECT_EQ(Text(original), "base+original");
}
