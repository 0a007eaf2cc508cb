// The archive's text form: strict reading with line-numbered messages.
#include <gtest/gtest.h>

#include "ArchiveText.h"

using namespace epihost;

namespace {

// Checks the text form of an archive in both directions: ParseArchiveText turns text into a
// signature and typed values, and FormatArchiveText turns them back into text. The parser asks
// Lookup for the schema that belongs to the signature it has read; with a schema it holds names,
// types, order, count and ranges to it, without one it takes typed values as they come. A
// malformed text ends in an ArchiveTextError that carries a line number and a message.
const ArchiveSchema& TestSchema()
{
    // Static because Lookup hands out a pointer to it. The 0, 0 limits of colour do not restrict
    // it: 0xFF00ff80 is read into it below.
    static const ArchiveSchema schema{0x54455354,  // 'TEST'
                                      {{"count", ValueType::Long, true, 1, 10},
                                       {"colour", ValueType::ULong, false, 0, 0},
                                       {"scale", ValueType::Double, true, -1, 1}}};
    return schema;
}

const ArchiveSchema* Lookup(UInt32 signature)
{
    // Null means the signature has no schema, which the parser accepts rather than reports.
    return signature == TestSchema().signature ? &TestSchema() : nullptr;
}

ArchiveDocument Parse(const std::string& text)
{
    return ParseArchiveText(text, "f.txt", Lookup);
}

TEST(ArchiveText, ReadsCommentsBlankLinesAndEveryNumberForm)
{
    // The text mixes a CRLF line end, tabs, indentation and upper and lower case hex digits, none
    // of which may alter the values.
    const ArchiveDocument doc = Parse(
        "# header\n\n  signature TEST\r\n"
        "long count 7\n"
        "   # indented comment\n"
        "ulong\tcolour\t0xFF00ff80\n"
        "double scale -2.5e-1\n");
    EXPECT_EQ(doc.signature, 0x54455354u);
    ASSERT_EQ(doc.values.size(), 3u);
    EXPECT_EQ(doc.values[0], ArchiveValue::Long(7));
    EXPECT_EQ(doc.values[1], ArchiveValue::ULong(0xFF00FF80u));
    EXPECT_EQ(doc.values[2], ArchiveValue::Double(-0.25));
}

TEST(ArchiveText, UnknownSignaturesTakeAnyTypedSequence)
{
    // The signature can also be given as a hex number. Without a schema the name is optional, so
    // both 'long -3' and 'double whatever 2' are read.
    const ArchiveDocument doc = Parse("signature 0x00000001\nlong -3\ndouble whatever 2\nulong 4294967295\n");
    EXPECT_EQ(doc.signature, 1u);
    EXPECT_EQ(doc.values, (std::vector<ArchiveValue>{ArchiveValue::Long(-3), ArchiveValue::Double(2),
                                                     ArchiveValue::ULong(0xFFFFFFFFu)}));
}

TEST(ArchiveText, EveryMalformedFileNamesItsLineAndValue)
{
    const std::string head = "signature TEST\n";
    struct Case {
        std::string text;
        int line;
        std::string message;
    } cases[] = {
        {"", 0, "no 'signature' line"},
        {"# only a comment\n", 0, "no 'signature' line"},
        {"long count 1\n", 1, "expected 'signature XXXX'"},
        {"signature TOOLONG\n", 1, "'TOOLONG' is not a four-character code"},
        {head + "long count 1\nsignature TEST\n", 3, "a second signature line"},
        {head + "long count 1\nulong colour 0\n", 3, "the file ends after 2 values; signature TEST has 3"},
        {head + "long count 1\nulong colour 0\ndouble scale 0\nlong count 2\n", 5, "value 4 is one too many"},
        {head + "float count 1\n", 2, "unknown type 'float'"},
        {head + "double count 1\n", 2, "count is a long, found type double"},
        {head + "long colour 1\n", 2, "value 1 must be count, found 'colour'"},
        {head + "long 1\n", 2, "expected 'TYPE NAME VALUE'"},
        {head + "long count 1 extra\n", 2, "expected 'TYPE NAME VALUE'"},
        {head + "long count 1.5\n", 2, "count: cannot read '1.5' as a long"},
        {head + "long count 11\n", 2, "count: value 11 is out of range 1..10"},
        {head + "long count 99999999999\n", 2, "'99999999999' does not fit a 32-bit long"},
        {head + "long count 1\nulong colour -1\n", 3, "cannot read '-1' as a ulong"},
        {head + "long count 1\nulong colour 0x100000000\n", 3, "does not fit a 32-bit ulong"},
        {head + "long count 1\nulong colour 0\ndouble scale nan\n", 4, "cannot read 'nan' as a double"},
        {head + "long count 1\nulong colour 0\ndouble scale 1e999\n", 4, "cannot read '1e999' as a double"},
        {head + "long count 1\nulong colour 0\ndouble scale 1.0001\n", 4, "scale: value 1.0001 is out of range -1..1"},
    };
    // A line of 0 marks a fault of the text as a whole, such as a missing signature, and for it no
    // line prefix is checked.
    for (const Case& c : cases) {
        try {
            Parse(c.text);
            // Reached only when Parse returns without throwing.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ArchiveTextError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.text;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            if (c.line > 0) {
                // Searching backwards from position 0 can match only at the start, so the message
                // must begin with, for example, 'f.txt:3: '.
                EXPECT_EQ(std::string(e.what()).rfind("f.txt:" + std::to_string(c.line) + ": ", 0), 0u) << e.what();
            }
        }
    }
}

TEST(ArchiveText, WriteReadWriteGivesTheSameText)
{
    // 10 is the upper limit of count, 0x80000001 does not fit a signed long, and 0.1 has no exact
    // binary form.
    const ArchiveDocument doc{TestSchema().signature,
                              {ArchiveValue::Long(10), ArchiveValue::ULong(0x80000001u), ArchiveValue::Double(0.1)}};
    const std::string first = FormatArchiveText(doc, &TestSchema(), {"a comment"});
    const ArchiveDocument back = Parse(first);
    EXPECT_EQ(back.values, doc.values);
    EXPECT_EQ(FormatArchiveText(back, &TestSchema(), {"a comment"}), first);
    // The extra space lines ulong up with the longer word double.
    EXPECT_NE(first.find("ulong  colour 0x80000001\n"), std::string::npos) << first;
}

TEST(ArchiveText, DoublesKeepEveryBit)
{
    for (double d : {0.1, -1.0 / 3.0, 1e-300, 123456789.123456789, -0.0}) {
        // With signature 1 and no schema, both formatting and parsing take the path without names.
        // A double can need 17 significant digits to come back exactly.
        const ArchiveDocument doc{1, {ArchiveValue::Double(d)}};
        EXPECT_EQ(Parse(FormatArchiveText(doc, nullptr)).values[0], ArchiveValue::Double(d)) << d;
    }
}

}  // namespace
