// EntryPoint of the built bundle, loaded the way a host loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "HostSession.h"
#include "PluginBundle.h"

using namespace epihost;

namespace {

// The settings record as the host sees it: 100 bytes, fields at fixed
// offsets, archived in this order.
struct Field {
    const char* name;
    size_t offset;
    ValueType type;
};
// Offsets are packed, not aligned: dRotate sits at 44, where natural alignment would put a double
// at 48. Eleven 4-byte and seven 8-byte fields add up to the 100 bytes, so changing a field's size
// moves each offset after it.
constexpr Field kFields[18] = {
    {"nFractalType", 0, ValueType::Long},   {"nInvert", 4, ValueType::Long},
    {"dComplexity", 8, ValueType::Double},  {"dMeshWidth", 16, ValueType::Double},
    {"dMeshHeight", 24, ValueType::Double}, {"nRepeatX", 32, ValueType::Long},
    {"nRepeatY", 36, ValueType::Long},      {"nRepeatTime", 40, ValueType::Long},
    {"dRotate", 44, ValueType::Double},     {"nRandomSeed", 52, ValueType::Long},
    {"uColor", 56, ValueType::ULong},       {"nComposite", 60, ValueType::Long},
    {"nOpacity", 64, ValueType::Long},      {"nPerspective", 68, ValueType::Long},
    {"nPersAngle", 72, ValueType::Long},    {"dPersCenterX", 76, ValueType::Double},
    {"dPersCenterY", 84, ValueType::Double}, {"dPersRotate", 92, ValueType::Double},
};

// Entry i belongs to kFields[i], so both tables must keep the same order. Several entries are
// equal (the three repeat counts are all 10), so a swap of those fields shows up only with
// kDistinct.
const std::vector<ArchiveValue> kDefaults = {
    ArchiveValue::Long(1),      ArchiveValue::Long(0),      ArchiveValue::Double(3.0),
    ArchiveValue::Double(100),  ArchiveValue::Double(100),  ArchiveValue::Long(10),
    ArchiveValue::Long(10),     ArchiveValue::Long(10),     ArchiveValue::Double(0),
    ArchiveValue::Long(1),      ArchiveValue::ULong(0x00FFFFFF), ArchiveValue::Long(1),
    ArchiveValue::Long(100),    ArchiveValue::Long(0),      ArchiveValue::Long(45),
    ArchiveValue::Double(0),    ArchiveValue::Double(0),    ArchiveValue::Double(0),
};

// A distinct value in every field, the colour with bit 31 set.
const std::vector<ArchiveValue> kDistinct = {
    ArchiveValue::Long(3),        ArchiveValue::Long(1),       ArchiveValue::Double(7.25),
    ArchiveValue::Double(64.5),   ArchiveValue::Double(33.0),  ArchiveValue::Long(8),
    ArchiveValue::Long(4),        ArchiveValue::Long(27),      ArchiveValue::Double(-12.5),
    ArchiveValue::Long(4321),     ArchiveValue::ULong(0x80FF8040), ArchiveValue::Long(12),
    ArchiveValue::Long(55),       ArchiveValue::Long(1),       ArchiveValue::Long(170),
    ArchiveValue::Double(-250.75), ArchiveValue::Double(1e-3), ArchiveValue::Double(359.5),
};

// Builds the 100-byte image the tests compare settings with. Needs at least 18 values, in kFields
// order.
std::vector<uint8_t> RecordBytes(const std::vector<ArchiveValue>& values)
{
    std::vector<uint8_t> bytes(100, 0);
    for (size_t i = 0; i < 18; ++i) {
        const ArchiveValue& v = values[i];
        uint8_t* p = bytes.data() + kFields[i].offset;
        // The value's own type decides how many bytes are copied, so it has to agree with the
        // field at that offset: a Long given for a double would leave its last four bytes zero.
        // memcpy is used because some of the doubles are not 8-byte aligned.
        switch (v.type) {
        case ValueType::Long: std::memcpy(p, &v.l, 4); break;
        case ValueType::ULong: std::memcpy(p, &v.u, 4); break;
        case ValueType::Double: std::memcpy(p, &v.d, 8); break;
        }
    }
    return bytes;
}

// Falls back to the key itself when the file or the entry is missing, so a caller has to rule out
// the key to know that a translation was found.
std::string LocalizedValue(const std::string& key)
{
    std::ifstream in(std::string(FN_BUNDLE_DIR) + "/Contents/Resources/Localizable.strings");
    std::stringstream text;
    text << in.rdbuf();
    // Lines of the form "KEY" = "VALUE";
    std::string line;
    while (std::getline(text, line)) {
        // The closing quote is part of the match, so a key that is only a prefix of a longer one
        // does not match it.
        const std::string head = "\"" + key + "\"";
        if (line.rfind(head, 0) != 0)
            continue;
        // In "K" = "V"; the search starts after the key, finds = at 4, the opening quote at 6 and
        // the last quote at 8, giving V. Without an = both searches return npos and the line is
        // skipped.
        const size_t open = line.find('"', line.find('=', head.size()));
        const size_t close = line.rfind('"');
        if (open != std::string::npos && close > open)
            return line.substr(open + 1, close - open - 1);
    }
    return key;
}

class EntryPointTest : public ::testing::Test {
protected:
    // Must stay declared before record, which is bound to it during construction. googletest
    // builds a new fixture for each test, so call counts and errors do not carry over.
    HostSession session{SessionOptions{184, {}, 100, true}};
    PluginBundle bundle{FN_BUNDLE_DIR};
    EPIRECORD& record = session.Record();

    SInt32 Call(UInt32 selector) { return session.Call(bundle, selector); }
    // Returns a copy, so a result taken earlier is not changed by a later call.
    std::vector<uint8_t> Settings() const
    {
        HostHandle& h = const_cast<HostSession&>(session).Settings();
        return {h.Data(), h.Data() + 100};
    }
    void SetSettings(const std::vector<uint8_t>& bytes) { std::memcpy(session.Settings().Data(), bytes.data(), 100); }

    // Everything a call could write: the record, the records it points at,
    // the settings handle and the animatable values.
    std::vector<uint8_t> Snapshot()
    {
        std::vector<uint8_t> s;
        auto add = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            s.insert(s.end(), b, b + n);
        };
        // sizeof on a reference gives the size of the EPIRECORD itself. Its raw bytes include any
        // pointers it holds, so snapshots are comparable only within one session.
        add(&record, sizeof record);
        add(&session.FilterInfo(), sizeof(EPIFILTERINFO));
        add(&session.ParamInfo(), sizeof(EPIPARAMINFO));
        add(session.Settings().Data(), 100);
        add(session.ParamValues(), 5 * sizeof(double));
        return s;
    }
    // Fills the blocks with different non-zero patterns, so that a field the plug-in clears can be
    // told from one it never wrote.
    void Scribble()
    {
        std::memset(&session.FilterInfo(), 0xAB, sizeof(EPIFILTERINFO));
        std::memset(&session.ParamInfo(), 0xCD, sizeof(EPIPARAMINFO));
        std::memset(session.Settings().Data(), 0x5A, 100);
        for (int i = 0; i < 5; ++i)
            session.SetParamValue(i, 1.5 * i);
    }
};

TEST_F(EntryPointTest, InitFillsTheFilterInformation)
{
    Scribble();
    ASSERT_EQ(Call(EPISEL_INIT), 0);
    const EPIFILTERINFO& info = session.FilterInfo();
    EXPECT_EQ(info.uSignature, 0x46524E53u);
    EXPECT_EQ(info.uWord12, 0u);
    EXPECT_EQ(info.nParamCount, 5);
    EXPECT_EQ(info.uWord148, 100u);
    EXPECT_EQ(info.uReserved0[0], 0xABABABABu);  // not the plug-in's to write
    for (const auto& [field, key] : {std::pair{info.szCategory, "IDS_CATEGORY"}, std::pair{info.szFilterName, "IDS_FILTER"}}) {
        // strnlen returns 64 when there is no terminator, and the assertion then stops the test
        // before std::string would read past the field.
        const size_t len = strnlen(field, 64);
        ASSERT_LT(len, 64u) << key << " is not NUL-terminated";
        EXPECT_EQ(std::string(field), LocalizedValue(key));
        // Needed because LocalizedValue returns the key on failure: if the plug-in did the same,
        // the comparison above would pass without any translation.
        EXPECT_NE(std::string(field), key);
    }
    EXPECT_TRUE(session.Errors().empty());
}

TEST_F(EntryPointTest, SelectorsWithBaseBehaviourWriteNothing)
{
    Scribble();
    // Taken once, before the loop, so a change made by either selector also shows in later
    // comparisons.
    const std::vector<uint8_t> before = Snapshot();
    for (UInt32 selector : {EPISEL_INIT_SETTINGS, EPISEL_CALC_RENDER_BOUND}) {
        EXPECT_EQ(Call(selector), 0) << selector;
        EXPECT_EQ(Snapshot(), before) << selector;
    }
    EXPECT_EQ(session.Calls().Total(), 0u);
}

TEST_F(EntryPointTest, SelectorsAboveTenFailAndTouchNothing)
{
    Scribble();
    const std::vector<uint8_t> before = Snapshot();
    // Starts just above the limit and covers both sides of the sign bit. A signed comparison would
    // see 0x80000000 and up as negative and let them pass as small selectors.
    for (UInt32 selector : {11u, 12u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        EXPECT_EQ(UInt32(Call(selector)), 0x6001138Eu) << selector;
        EXPECT_EQ(Snapshot(), before) << selector;
    }
    EXPECT_EQ(session.Calls().Total(), 0u);
}

TEST_F(EntryPointTest, InitFixedParamWritesTheDefaultsOverAnything)
{
    // With a zero fill alone, a default of 0 that was never written would go unnoticed; the other
    // two fills expose it.
    for (uint8_t fill : {0x00, 0x5A, 0xFF}) {
        std::memset(session.Settings().Data(), fill, 100);
        EXPECT_EQ(Call(EPISEL_INIT_FIXED_PARAM), 0);
        EXPECT_EQ(Settings(), RecordBytes(kDefaults)) << int(fill);
    }
    // The counts run across the whole loop: one lock and one unlock for each of the three fills.
    EXPECT_EQ(session.Calls().Count(Proc::HandleLock), 3u);
    EXPECT_EQ(session.Calls().Count(Proc::HandleUnlock), 3u);
    EXPECT_EQ(session.Calls().Count(Proc::HandleDispose), 0u);
    EXPECT_EQ(session.Settings().LockCount(), 0);
    EXPECT_TRUE(session.Errors().empty());
}

TEST_F(EntryPointTest, WritingSerializeEmitsTheArchiveSequence)
{
    for (const auto* values : {&kDefaults, &kDistinct}) {
        const std::vector<uint8_t> bytes = RecordBytes(*values);
        SetSettings(bytes);
        Archive& archive = session.CreateArchive(Archive::Mode::Writing);
        record.hArchive = archive.Obj();
        // Reset in each round, so the counts below cover just this one call.
        session.Calls().Reset();
        EXPECT_EQ(Call(EPISEL_SERIALIZE), 0);
        EXPECT_EQ(archive.Values(), *values);
        EXPECT_EQ(Settings(), bytes);  // writing never changes the handle
        for (Proc read : {Proc::ReadLong, Proc::ReadULong, Proc::ReadDouble})
            EXPECT_EQ(session.Calls().Count(read), 0u);
        EXPECT_EQ(session.Calls().Count(Proc::HandleLock), 1u);
        EXPECT_EQ(session.Calls().Count(Proc::HandleUnlock), 1u);
        // The plug-in must leave the archive open; the test destroys it through the session at the
        // end of the round.
        EXPECT_EQ(session.Calls().Count(Proc::Close), 0u);
        session.Destroy(archive);
    }
    EXPECT_TRUE(session.Errors().empty());
}

TEST_F(EntryPointTest, WriteThenReadReproducesTheRecordExactly)
{
    const std::vector<uint8_t> bytes = RecordBytes(kDistinct);
    SetSettings(bytes);
    Archive& archive = session.CreateArchive(Archive::Mode::Writing);
    record.hArchive = archive.Obj();
    ASSERT_EQ(Call(EPISEL_SERIALIZE), 0);
    // A copy, kept to show later that loading left the archive's contents as they were.
    const std::vector<ArchiveValue> written = archive.Values();

    // Overwrites the handle so that matching bytes afterwards can only have come from the archive.
    std::memset(session.Settings().Data(), 0x33, 100);
    // The record still points at the same archive and the selector is the same, so the archive's
    // mode alone turns the second call into a read.
    archive.StartLoading();
    session.Calls().Reset();
    ASSERT_EQ(Call(EPISEL_SERIALIZE), 0);
    EXPECT_EQ(Settings(), bytes);
    uint32_t colour;
    // Offset 56 is uColor. Its top bit is set, so a value clamped to the signed range on the way
    // would differ here.
    std::memcpy(&colour, Settings().data() + 56, 4);
    EXPECT_EQ(colour, 0x80FF8040u);
    EXPECT_EQ(archive.Values(), written);  // reading never writes the archive
    EXPECT_EQ(archive.Remaining(), 0u);
    for (Proc write : {Proc::WriteLong, Proc::WriteULong, Proc::WriteDouble})
        EXPECT_EQ(session.Calls().Count(write), 0u);
    EXPECT_TRUE(session.Errors().empty());
}

TEST_F(EntryPointTest, ReadingAShortArchiveKeepsTheFieldsItCannotSupply)
{
    const std::vector<uint8_t> before = RecordBytes(kDistinct);
    SetSettings(before);
    // Covers offsets 0 to 31, up to and including dMeshHeight; from nRepeatX on, the kDistinct
    // values must survive.
    const std::vector<ArchiveValue> firstFive(kDefaults.begin(), kDefaults.begin() + 5);
    Archive& archive = session.CreateArchive(Archive::Mode::Loading, firstFive);
    record.hArchive = archive.Obj();
    // Running out of values is not a failure of the call: it still returns 0 and goes on asking
    // for the remaining 18 - 5 = 13 fields.
    EXPECT_EQ(Call(EPISEL_SERIALIZE), 0);

    std::vector<ArchiveValue> expected = kDistinct;
    std::copy(firstFive.begin(), firstFive.end(), expected.begin());
    EXPECT_EQ(Settings(), RecordBytes(expected));
    EXPECT_EQ(session.Errors().size(), 13u);  // each value the archive did not have
    // The handle must be unlocked even when reads fail.
    EXPECT_EQ(session.Settings().LockCount(), 0);
}

TEST(BundleExports, OnlyEntryPointAndMainAreDefinedFunctions)
{
    // -D lists the dynamic symbol table, which is what a host can look up, and --defined-only
    // drops the imports.
    const std::string command = std::string(FN_NM) + " -D --defined-only '" + FN_BUNDLE_SO + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> functions;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        // The 399 in the scan format leaves room for the terminator. The type letters accepted are
        // those of code symbols, so exported data is not counted.
        char name[400] = {};
        // "ADDRESS TYPE NAME"
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && std::strchr("TtWiI", type))
            functions.push_back(name);
    }
    // A failing command would otherwise look like a bundle with no exports.
    ASSERT_EQ(pclose(pipe), 0) << command;
    // Makes the comparison independent of the listing order; upper case sorts before lower case,
    // so EntryPoint comes first.
    std::sort(functions.begin(), functions.end());
    EXPECT_EQ(functions, (std::vector<std::string>{"EntryPoint", "main"}));
}

}  // namespace
