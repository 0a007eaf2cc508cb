/*
 * Tests bundle lookup, resource URLs and localized strings against real directories. Each test
 * builds a bundle under a fresh TempDir with WriteFile and MakeBundle, opens it through
 * DirectoryURL, and turns the results into std::string with URLPath and Localized so that they
 * compare as text. CFBundleFixture shares one such setup among the tests that need a complete
 * bundle; the others build unusual ones themselves. Bundles are found by identifier across the
 * whole process, so identifiers of opened bundles contain the directory's unique name. The main
 * bundle follows from the running program's location, so its layouts are tried by starting a
 * copied probe program.
 */
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "CFTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Owns a new directory and removes it with its contents on destruction. Copying one would make two
// objects delete the same tree.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string of its
        // own.
        std::string pattern = (fs::temp_directory_path() / "cf-bundle-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        // Resolves symbolic links in the temporary path; the tests compare paths as text with
        // those the bundle functions return.
        m_path = fs::canonical(pattern);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    // A name no other test of this process uses, for bundle identifiers.
    std::string unique() const { return m_path.filename().string(); }

private:
    fs::path m_path;
};

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read at once by the caller.
void WriteFile(const fs::path& path, const std::string& contents)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// <dir>/<name>.plugin with Contents/Info.json and the given resources.
fs::path MakeBundle(const fs::path& dir, const std::string& name, const std::string& identifier,
                    const std::map<std::string, std::string>& resources)
{
    fs::path bundle = dir / (name + ".plugin");
    // Name and identifier go into the JSON unescaped, so neither may hold a quote or backslash.
    // The executable is only named here; no such file is created.
    WriteFile(bundle / "Contents" / "Info.json",
              "{ \"CFBundleIdentifier\": \"" + identifier + "\", \"CFBundleExecutable\": \"Linux/" + name + ".so\" }");
    for (const auto& [file, contents] : resources)
        WriteFile(bundle / "Contents" / "Resources" / file, contents);
    return bundle;
}

// Marks the URL as a directory whatever is on disk, which lets a test pass a missing path or a
// plain file. The caller owns the result.
CFURLRef DirectoryURL(const fs::path& path)
{
    Owned<CFStringRef> text(MakeString(path.c_str()));
    return CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, true);
}

std::string URLPath(CFURLRef url)
{
    // A readable marker instead of a null makes a failed comparison print what was missing.
    if (!url)
        return "<null>";
    Owned<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return Text(path);
}

// With table left null the lookup goes to Localizable.strings, as the tests on named tables show.
std::string Localized(CFBundleRef bundle, const char* key, CFStringRef value = nullptr, CFStringRef table = nullptr)
{
    Owned<CFStringRef> keyString(MakeString(key));
    Owned<CFStringRef> text(CFBundleCopyLocalizedString(bundle, keyString, value, table));
    return Text(text);
}

// A raw literal, so the backslashes reach the strings parser untouched. Two entries are malformed
// on purpose: BROKEN lacks its semicolon and UNTERMINATED its closing quote, where the next quote
// is the one that opens "LAST". Both must be dropped without losing the entry that follows them.
// MULTI shows that a line end inside quotes is legal.
const char* kStrings = R"(/* Fixture texts.
   "COMMENTED" = "inside a block comment";
*/
"IDS_CATEGORY" = "Render";   // trailing comment
"IDS_FILTER"="Fractal Noise";
// "LINE_COMMENTED" = "no";
"ESCAPES" = "say \"hi\"\\ \ttab\nnew \U00e9\U20AC";
"UTF8" = "Rendering fractal noise…";
"MULTI" =
    "spans
lines";
"BROKEN" = "no semicolon"
"AFTER_BROKEN" = "still read";
"UNTERMINATED" = "oops;
"LAST" = "last";
)";

} // namespace

class CFBundleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unique part keeps a lookup by identifier from finding the bundle of another test in
        // this process.
        m_identifier = "org.test.fixture." + m_dir.unique();
        m_path = MakeBundle(m_dir.path(), "Fixture", m_identifier,
                            {{"Localizable.strings", kStrings},
                             {"Other.strings", "\"IDS_FILTER\" = \"Other table\";\n"},
                             {"Pictures/CursorPreviewHand.pct", std::string(600, 'p')},
                             {"Icon.icns", "icon"}});
        Owned<CFURLRef> url(DirectoryURL(m_path));
        m_bundle = CFBundleCreate(kCFAllocatorDefault, url);
        ASSERT_NE(m_bundle, nullptr);
    }
    // Runs even when the assertion in SetUp fails; CFRelease accepts the null pointer that is left
    // then.
    void TearDown() override { CFRelease(m_bundle); }

    // The directory outlives the bundle: TearDown releases m_bundle before the members are
    // destroyed.
    TempDir m_dir;
    std::string m_identifier;
    fs::path m_path;
    CFBundleRef m_bundle = nullptr;
};

TEST_F(CFBundleFixture, IdentityAndLocations)
{
    EXPECT_EQ(Text(CFBundleGetIdentifier(m_bundle)), m_identifier);
    Owned<CFURLRef> bundleURL(CFBundleCopyBundleURL(m_bundle));
    EXPECT_EQ(URLPath(bundleURL), m_path.string());
    // Neither the executable nor the Frameworks folder exists in the fixture; their URLs are
    // derived from Info and the layout alone.
    Owned<CFURLRef> executable(CFBundleCopyExecutableURL(m_bundle));
    EXPECT_EQ(URLPath(executable), (m_path / "Contents/Linux/Fixture.so").string());
    Owned<CFURLRef> resources(CFBundleCopyResourcesDirectoryURL(m_bundle));
    EXPECT_EQ(URLPath(resources), (m_path / "Contents/Resources").string());
    Owned<CFURLRef> frameworks(CFBundleCopyPrivateFrameworksURL(m_bundle));
    EXPECT_EQ(URLPath(frameworks), (m_path / "Contents/Frameworks").string());
    EXPECT_EQ(Text(CFBundleGetValueForInfoDictionaryKey(m_bundle, CFSTR("CFBundleExecutable"))), "Linux/Fixture.so");
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(m_bundle, CFSTR("NoSuchKey")), nullptr);
}

TEST_F(CFBundleFixture, OneObjectPerDirectoryAndFoundByIdentifier)
{
    // A second path spelling of the same directory still gives the same bundle.
    Owned<CFURLRef> again(DirectoryURL(m_path / "Contents" / ".."));
    // Counts are compared with this starting value, so the test does not depend on how many
    // references the implementation holds itself.
    const CFIndex before = CFGetRetainCount(m_bundle);
    CFBundleRef second = CFBundleCreate(kCFAllocatorDefault, again);
    EXPECT_EQ(second, m_bundle);
    // Create returns the existing object with one more reference, which the release below gives
    // back.
    EXPECT_EQ(CFGetRetainCount(m_bundle), before + 1);
    CFRelease(second);

    Owned<CFStringRef> identifier(MakeString(m_identifier.c_str()));
    CFBundleRef found = CFBundleGetBundleWithIdentifier(identifier);
    EXPECT_EQ(found, m_bundle);
    EXPECT_EQ(CFGetRetainCount(m_bundle), before) << "a lookup hands out no reference";
}

TEST_F(CFBundleFixture, LocalizedStringsFromTheDefaultTable)
{
    struct Case {
        const char* key;
        const char* text;
    };
    // In ESCAPES, \U takes four hex digits: \U00e9 becomes C3 A9 and \U20AC becomes E2 82 AC in
    // UTF-8.
    const Case cases[] = {
        {"IDS_CATEGORY", "Render"},
        {"IDS_FILTER", "Fractal Noise"},
        {"ESCAPES", "say \"hi\"\\ \ttab\nnew \xC3\xA9\xE2\x82\xAC"},
        {"UTF8", "Rendering fractal noise\xE2\x80\xA6"},
        {"MULTI", "spans\nlines"},
        {"AFTER_BROKEN", "still read"},
        {"LAST", "last"},
        // Not entries: the key comes back.
        {"COMMENTED", "COMMENTED"},
        {"LINE_COMMENTED", "LINE_COMMENTED"},
        {"BROKEN", "BROKEN"},
        {"UNTERMINATED", "UNTERMINATED"},
        {"IDS_MISSING", "IDS_MISSING"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Localized(m_bundle, c.key), c.text);
    }
}

TEST_F(CFBundleFixture, MissingKeyFallsBackToValueThenKey)
{
    EXPECT_EQ(Localized(m_bundle, "IDS_MISSING", CFSTR("fallback")), "fallback");
    EXPECT_EQ(Localized(m_bundle, "IDS_MISSING", CFSTR("")), "IDS_MISSING");
    // An entry in the table wins; the value matters only when the key is missing.
    EXPECT_EQ(Localized(m_bundle, "IDS_FILTER", CFSTR("fallback")), "Fractal Noise");

    // The fallback is the key object itself, with a reference for the caller.
    Owned<CFStringRef> key(MakeString("IDS_MISSING"));
    CFStringRef text = CFBundleCopyLocalizedString(m_bundle, key, nullptr, nullptr);
    EXPECT_EQ(text, key.get());
    // One reference belongs to key and one to text.
    EXPECT_EQ(CFGetRetainCount(key), 2);
    CFRelease(text);

    // Without a bundle there is nothing to look in, but the rule still holds.
    EXPECT_EQ(Localized(nullptr, "IDS_FILTER"), "IDS_FILTER");
}

TEST_F(CFBundleFixture, NamedTablesAndMissingTables)
{
    EXPECT_EQ(Localized(m_bundle, "IDS_FILTER", nullptr, CFSTR("Other")), "Other table");
    // The key exists in Localizable.strings, but a named table replaces the default one and is not
    // searched in addition to it.
    EXPECT_EQ(Localized(m_bundle, "IDS_CATEGORY", nullptr, CFSTR("Other")), "IDS_CATEGORY");
    EXPECT_EQ(Localized(m_bundle, "IDS_FILTER", nullptr, CFSTR("NoSuchTable")), "IDS_FILTER");
    EXPECT_EQ(Localized(m_bundle, "IDS_FILTER", nullptr, CFSTR("Localizable")), "Fractal Noise");
}

TEST_F(CFBundleFixture, TableIsReadOnce)
{
    EXPECT_EQ(Localized(m_bundle, "IDS_CATEGORY"), "Render");
    // Rewrites the file behind the bundle's back. The later lookups must still answer from the
    // first reading.
    WriteFile(m_path / "Contents/Resources/Localizable.strings", "\"IDS_CATEGORY\" = \"Changed\";\n");
    EXPECT_EQ(Localized(m_bundle, "IDS_CATEGORY"), "Render");
    // ESCAPES was not asked for before and is absent from the new file, so this proves that the
    // whole table was kept, not just the one looked-up text.
    EXPECT_EQ(Localized(m_bundle, "ESCAPES").substr(0, 3), "say");
}

TEST_F(CFBundleFixture, ResourceURLs)
{
    Owned<CFURLRef> picture(CFBundleCopyResourceURL(m_bundle, CFSTR("CursorPreviewHand"), CFSTR("pct"),
                                                    CFSTR("Pictures")));
    EXPECT_EQ(URLPath(picture), (m_path / "Contents/Resources/Pictures/CursorPreviewHand.pct").string());
    Owned<CFURLRef> icon(CFBundleCopyResourceURL(m_bundle, CFSTR("Icon"), CFSTR("icns"), nullptr));
    EXPECT_EQ(URLPath(icon), (m_path / "Contents/Resources/Icon.icns").string());
    // The extension may be part of the name, with none passed separately.
    Owned<CFURLRef> withExtension(CFBundleCopyResourceURL(m_bundle, CFSTR("Icon.icns"), nullptr, nullptr));
    EXPECT_EQ(URLPath(withExtension), URLPath(icon));
    // The file lies in Pictures; without that subfolder in the call it is not searched for there.
    EXPECT_EQ(CFBundleCopyResourceURL(m_bundle, CFSTR("CursorPreviewHand"), CFSTR("pct"), nullptr), nullptr);
    EXPECT_EQ(CFBundleCopyResourceURL(m_bundle, CFSTR("Missing"), CFSTR("pct"), CFSTR("Pictures")), nullptr);
}

TEST(CFBundle, DirectoriesThatAreNotFullBundles)
{
    TempDir dir;
    Owned<CFURLRef> missing(DirectoryURL(dir.path() / "absent.plugin"));
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, missing), nullptr);

    WriteFile(dir.path() / "file", "x");
    Owned<CFURLRef> file(DirectoryURL(dir.path() / "file"));
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, file), nullptr);

    // A directory without Info is a bundle without identifier or executable.
    fs::create_directories(dir.path() / "Bare.plugin/Contents/Resources");
    // Strings work without Info because the Resources folder is found by its place in the
    // directory.
    WriteFile(dir.path() / "Bare.plugin/Contents/Resources/Localizable.strings", "\"K\" = \"v\";");
    Owned<CFURLRef> bareURL(DirectoryURL(dir.path() / "Bare.plugin"));
    Owned<CFBundleRef> bare(CFBundleCreate(kCFAllocatorDefault, bareURL));
    ASSERT_NE(bare.get(), nullptr);
    EXPECT_EQ(CFBundleGetIdentifier(bare), nullptr);
    EXPECT_EQ(CFBundleCopyExecutableURL(bare), nullptr);
    EXPECT_EQ(Localized(bare, "K"), "v");

    WriteFile(dir.path() / "Broken.plugin/Contents/Info.json", "{ not json");
    Owned<CFURLRef> brokenURL(DirectoryURL(dir.path() / "Broken.plugin"));
    Owned<CFBundleRef> broken(CFBundleCreate(kCFAllocatorDefault, brokenURL));
    // Unreadable Info does not prevent creation; the bundle merely acts as if it had none.
    ASSERT_NE(broken.get(), nullptr);
    EXPECT_EQ(CFBundleGetIdentifier(broken), nullptr);
    // Here no Resources folder was made, and unlike the Frameworks URL in the fixture test this
    // one is null when the folder is absent.
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURL(broken), nullptr);
    EXPECT_EQ(Localized(broken, "K"), "K");
}

TEST(CFBundle, StringsFileThatIsNotUTF8GivesKeys)
{
    TempDir dir;
    // E9 followed by a quote is not a valid UTF-8 sequence. One bad byte costs the whole table:
    // even the plain ASCII key K is not found, so the lookup returns the key.
    fs::path path = MakeBundle(dir.path(), "Latin", "org.test.latin." + dir.unique(),
                               {{"Localizable.strings", "\"K\" = \"caf\xE9\";\n"}});
    Owned<CFURLRef> url(DirectoryURL(path));
    Owned<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, url));
    EXPECT_EQ(Localized(bundle, "K"), "K");
}

TEST(CFBundle, UTF16StringsFileWithByteOrderMark)
{
    TempDir dir;
    const std::string text = "\"K\" = \"\xE2\x82\xAC\";";
    // FF FE marks little-endian order, so the loop writes the low byte first: U+20AC becomes AC
    // 20. ASCII characters get a zero high byte, which std::string and WriteFile keep.
    std::string utf16 = "\xFF\xFE";
    Owned<CFStringRef> source(MakeString(text.c_str()));
    for (CFIndex i = 0; i < CFStringGetLength(source); ++i) {
        UniChar u = CFStringGetCharacterAtIndex(source, i);
        utf16 += char(u & 0xFF);
        utf16 += char(u >> 8);
    }
    fs::path path = MakeBundle(dir.path(), "Wide", "org.test.wide." + dir.unique(), {{"Localizable.strings", utf16}});
    Owned<CFURLRef> url(DirectoryURL(path));
    Owned<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, url));
    EXPECT_EQ(Localized(bundle, "K"), "\xE2\x82\xAC");
}

TEST(CFBundle, UnknownIdentifierIsNull)
{
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.test.nobody.has.this")), nullptr);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(nullptr), nullptr);
}

// The plug-in's case: a shared object inside a bundle asks for its bundle by
// identifier, and nobody registered that bundle before.
TEST(CFBundle, LoadedImageMakesItsBundleFindable)
{
    TempDir dir;
    const std::string identifier = "org.test.image." + dir.unique();
    fs::path bundlePath = MakeBundle(dir.path(), "Image", identifier,
                                     {{"Localizable.strings", "\"IDS_FILTER\" = \"From the image's bundle\";"}});
    fs::path image = bundlePath / "Contents/Linux/Image.so";
    fs::create_directories(image.parent_path());
    // The image is copied so that its path on disk lies inside this bundle, which is what links
    // the two.
    fs::copy_file(CF_FIXTURE_IMAGE, image);

    Owned<CFStringRef> id(MakeString(identifier.c_str()));
    // Must come before dlopen: it shows that the files on disk alone do not make the bundle known.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(id), nullptr) << "not loaded yet, so not known";

    // RTLD_LOCAL keeps the image's symbols out of the global scope, so its function is fetched
    // through the handle.
    void* handle = dlopen(image.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto findFromInside =
        reinterpret_cast<CFBundleRef (*)(CFStringRef)>(dlsym(handle, "FixtureImageFindBundle"));
    ASSERT_NE(findFromInside, nullptr);

    // The first lookup after loading goes through the image's function; the next one, made by the
    // test itself, must give the same object. Neither result is released, since a lookup hands out
    // no reference.
    CFBundleRef bundle = findFromInside(id);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(id), bundle);
    Owned<CFURLRef> url(CFBundleCopyBundleURL(bundle));
    EXPECT_EQ(URLPath(url), bundlePath.string());
    EXPECT_EQ(Localized(bundle, "IDS_FILTER"), "From the image's bundle");
    // Comes last because findFromInside points into the image.
    dlclose(handle);
}

TEST(CFBundle, MainBundleOfThisTestHasNoResources)
{
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    Owned<CFURLRef> executable(CFBundleCopyExecutableURL(main));
    // The symbolic link /proc/self/exe names the running program on Linux, which gives the
    // expected path without relying on argv.
    EXPECT_EQ(URLPath(executable), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURL(main), nullptr);
    EXPECT_EQ(Localized(main, "IDS_FILTER"), "IDS_FILTER");
}

namespace {

// Returns what the program writes to standard output. The shell splits arguments into words, so
// "GREETING MISSING" arrives as two; the path is quoted against spaces and must not contain a
// single quote itself.
std::string RunProgram(const fs::path& program, const std::string& arguments)
{
    std::string command(1, '\'');
    command += program.string();
    command += "' ";
    command += arguments;
    // Using pclose as the deleter closes the pipe and waits for the program on each way out.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return "<popen failed>";
    std::string output;
    std::array<char, 256> chunk;
    // A read of zero bytes, at the end of the output or on an error, ends the loop.
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe.get()))
        output.append(chunk.data(), n);
    return output;
}

} // namespace

TEST(CFBundle, MainBundleOfAnApplicationDirectory)
{
    TempDir dir;
    const std::string strings = "\"GREETING\" = \"Hello\";\n";

    // Resources beside the executable's folder: Contents/{Linux/probe, Resources, Info.json}.
    fs::path contents = dir.path() / "App.app/Contents";
    WriteFile(contents / "Info.json", "{ \"CFBundleIdentifier\": \"org.test.app\" }");
    WriteFile(contents / "Resources/Localizable.strings", strings);
    fs::create_directories(contents / "Linux");
    // copy_file carries the permissions over, so the copy can be executed.
    fs::copy_file(CF_MAIN_BUNDLE_PROBE, contents / "Linux/probe", fs::copy_options::none);
    EXPECT_EQ(RunProgram(contents / "Linux/probe", "GREETING MISSING"),
              "identifier=org.test.app\nGREETING=Hello\nMISSING=MISSING\nresources=" +
                  (contents / "Resources").string() + "\n");

    // Resources in the executable's own folder.
    fs::path flat = dir.path() / "Flat";
    WriteFile(flat / "Resources/Localizable.strings", strings);
    fs::copy_file(CF_MAIN_BUNDLE_PROBE, flat / "probe");
    // There is no Info.json in this layout, hence the null identifier, yet the strings beside the
    // program are found.
    EXPECT_EQ(RunProgram(flat / "probe", "GREETING"),
              "identifier=<null>\nGREETING=Hello\nresources=" + (flat / "Resources").string() + "\n");
}
