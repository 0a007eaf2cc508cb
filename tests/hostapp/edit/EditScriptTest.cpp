// Reading `epihost edit --script` files: every action's forms, and the
// mistakes that stop a script before the dialog opens, with their line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "EditScript.h"
#include "platform/Events.h"

using namespace epihost::cli;

namespace {

// Checks how script text becomes a list of actions, and which error with which line a bad script
// produces. Parse feeds text to ParseScript, and Describe spells an action back in one fixed form,
// so the tables can compare plain strings; PartName supplies the arrow part of that form. Mistakes
// arrive as ScriptError, whose Line() counts from 1 and is 0 when the file as a whole is at fault.
// The last tests cover the wording of messages and the size limit on files.
const char* PartName(ControlPart p)
{
    return p == ControlPart::UpArrow ? " up" : p == ControlPart::DownArrow ? " down" : "";
}

// A canonical spelling of an action, so a table can say what a line means.
std::string Describe(const ScriptAction& a)
{
    std::ostringstream out;
    // There is no default: a verb missing here yields an empty string, which matches no row of the
    // table.
    switch (a.verb) {
    case ScriptVerb::Wait: out << "wait " << a.seconds; break;
    case ScriptVerb::Click: out << "click " << a.control << PartName(a.part); break;
    case ScriptVerb::Press: out << "press " << a.control << PartName(a.part); break;
    case ScriptVerb::Move:
        // Move has two forms, to a point in X,Y or to a control with an optional part; toPoint
        // tells which fields are filled in.
        if (a.toPoint)
            out << "move to " << a.x << "," << a.y;
        else
            out << "move " << a.control << PartName(a.part);
        break;
    case ScriptVerb::Release: out << "release"; break;
    case ScriptVerb::Drag: out << "drag " << a.control << " by " << a.x << "," << a.y << " in " << a.steps; break;
    case ScriptVerb::Type:
    case ScriptVerb::Key:
        out << (a.verb == ScriptVerb::Type ? "type" : "key");
        for (const ScriptKey& k : a.keys) {
            // The cast prints the character's code as a number, so "a" gives 97. After the slash
            // comes the key code, 0 for plain characters.
            out << " " << int(k.charCode) << "/" << k.keyCode;
            // Shift is written before ctrl whatever order the script used, so "key Left ctrl
            // shift" ends in +shift+ctrl.
            if (k.modifiers & shiftKey)
                out << "+shift";
            if (k.modifiers & controlKey)
                out << "+ctrl";
        }
        break;
    case ScriptVerb::Choose: out << "choose " << a.control << " item " << a.item; break;
    case ScriptVerb::Color:
        if (a.cancel)
            out << "color cancel";
        else
            out << "color " << int(a.red) << "," << int(a.green) << "," << int(a.blue);
        break;
    case ScriptVerb::Clipboard: out << "clipboard [" << a.text << "]"; break;
    case ScriptVerb::HostUpdate:
        out << "host update";
        for (const HostAssignment& h : a.updates) {
            // A parameter keeps its value in number. A setting keeps it in the member its type
            // selects, and reading another member would give a wrong value.
            if (h.animatable)
                out << " param" << h.index << "=" << h.number;
            else if (h.setting.type == epihost::ValueType::Double)
                out << " setting" << h.index << "=" << h.setting.d;
            else if (h.setting.type == epihost::ValueType::ULong)
                out << " setting" << h.index << "=" << h.setting.u;
            else
                out << " setting" << h.index << "=" << h.setting.l;
        }
        break;
    case ScriptVerb::HostComposite: out << "host composite [" << a.path.string() << "]"; break;
    case ScriptVerb::HostRefuse: out << "host refuse " << a.count; break;
    case ScriptVerb::SaveWindow: out << "save-window " << a.path.string(); break;
    case ScriptVerb::State: out << "state " << a.path.string(); break;
    case ScriptVerb::Ok: out << "ok"; break;
    case ScriptVerb::Cancel: out << "cancel"; break;
    }
    return out.str();
}

// "s.txt" is the name that error messages begin with. "/base" is put in front of relative paths,
// so out/w.png becomes /base/out/w.png while /tmp/s.json stays as it is.
Script Parse(const std::string& text)
{
    return ParseScript(text, "s.txt", "/base");
}

TEST(EditScript, EveryActionReadsAsWritten)
{
    // Key codes: Return 13/36, Escape 27/53, Tab 9/48, Left 28/123; a typed
    // character carries only its code. Settings are archive indices:
    // fractal-type 0, complexity 2, color 10 (0x00BBGGRR: #FF8000 is 0x000080FF).
    const struct {
        // The text of type begins right after one blank, so "type  -1.5" starts with a typed space
        // (32), and a # within it is typed as 35 and starts no comment.
        const char* line;
        // Shows defaults as well: a drag without a step count takes 10 steps. The colour 33023 is
        // 0x80FF, that is 128 * 256 + 255.
        const char* meaning;
    } cases[] = {
        {"wait 0.25", "wait 0.25"},
        {"wait 0", "wait 0"},
        {"click 104", "click 104"},
        {"click 105 up", "click 105 up"},
        {"press 105 down", "press 105 down"},
        {"move 91", "move 91"},
        {"move 101 up", "move 101 up"},
        {"move 12,-3", "move to 12,-3"},
        {"drag 91 -40,25", "drag 91 by -40,25 in 10"},
        {"drag 91 5,5 3", "drag 91 by 5,5 in 3"},
        {"type 250", "type 50/0 53/0 48/0"},
        {"type  -1.5", "type 32/0 45/0 49/0 46/0 53/0"},
        {"type a # b", "type 97/0 32/0 35/0 32/0 98/0"},
        {"key Return", "key 13/36"},
        {"key escape", "key 27/53"},
        {"key Tab shift", "key 9/48+shift"},
        {"key Left ctrl shift", "key 28/123+shift+ctrl"},
        {"key a ctrl", "key 97/0+ctrl"},
        {"key 7", "key 55/0"},
        {"choose 112 3", "choose 112 item 3"},
        {"color #FF8000", "color 255,128,0"},
        {"color cancel", "color cancel"},
        {"clipboard 12.5", "clipboard [12.5]"},
        {"clipboard", "clipboard []"},
        {"host update time=250 contrast=300", "host update param0=250 param1=300"},
        {"host update fractal-type=ring complexity=4.5 color=#ff8000",
         "host update setting0=3 setting2=4.5 setting10=33023"},
        {"host composite pictures/a.png", "host composite [/base/pictures/a.png]"},
        {"host composite none", "host composite []"},
        {"host refuse 2", "host refuse 2"},
        {"save-window out/w.png", "save-window /base/out/w.png"},
        {"state /tmp/s.json", "state /tmp/s.json"},
        {"ok", "ok"},
        {"cancel", "cancel"},
        {"  \tclick\t104  ", "click 104"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Script s = Parse(std::string(c.line) + "\n");
        // An ASSERT, because the next lines index the first action.
        ASSERT_EQ(s.actions.size(), 1u);
        EXPECT_EQ(Describe(s.actions[0]), c.meaning);
        EXPECT_EQ(s.actions[0].line, 1);
    }
}

TEST(EditScript, CommentsAndBlankLinesAreSkippedAndLinesKeepTheirNumbers)
{
    const Script s = Parse("# a session\n\n   # indented comment\nclick 104\r\n\ttype 5\n\nok");
    ASSERT_EQ(s.actions.size(), 3u);
    EXPECT_EQ(s.actions[0].line, 4);
    EXPECT_EQ(s.actions[1].line, 5);
    EXPECT_EQ(s.actions[2].line, 7);
    EXPECT_EQ(Describe(s.actions[1]), "type 53/0");  // the \r of line 4 is not typed anywhere
}

TEST(EditScript, MalformedLinesNameTheFileAndLine)
{
    const struct {
        const char* script;
        // The line the error must name, which for a held button is the line that breaks the rule;
        // the line of the press appears in the message text.
        int line;
        // Only a part of the message, so the rest may be reworded. "U+00E9" is the character
        // decoded from the bytes C3 A9: (0x03 << 6) + 0x29 = 0xE9.
        const char* message;
    } cases[] = {
        {"jump 3", 1, "unknown action 'jump'"},
        {"wait", 1, "expected 'wait SECONDS'"},
        {"wait -1", 1, "not a number of seconds"},
        {"wait soon", 1, "not a number of seconds"},
        {"wait 1 2", 1, "expected 'wait SECONDS'"},
        {"click", 1, "expected 'click ID [up|down]'"},
        {"click x104", 1, "not a control ID"},
        {"click -4", 1, "not a control ID"},
        {"click 105 left", 1, "'left' is not up or down"},
        {"move 1,2,3", 1, "move: X,Y expected"},
        {"move 3,", 1, "move: X,Y expected"},
        {"drag 91", 1, "expected 'drag ID DX,DY [STEPS]'"},
        {"drag 91 10", 1, "drag: DX,DY expected"},
        {"drag 91 10,40000", 1, "drag: DX,DY expected"},
        {"drag 91 1,1 0", 1, "not a number of steps"},
        {"type", 1, "nothing to type"},
        {"type caf\xc3\xa9", 1, "U+00E9"},
        {"type \xff", 1, "not UTF-8"},
        {"key Space", 1, "'Space' is not Return"},
        {"key ab", 1, "'ab' is not Return"},
        {"key a alt", 1, "'alt' is not shift or ctrl"},
        {"key a ctrl ctrl", 1, "'ctrl' given twice"},
        {"choose 112", 1, "expected 'choose ID ITEM'"},
        {"choose 112 0", 1, "not an item number"},
        {"color red", 1, "is not #RRGGBB or cancel"},
        {"color #12345", 1, "is not #RRGGBB or cancel"},
        {"color #12345G", 1, "is not #RRGGBB or cancel"},
        {"host", 1, "expected 'host update'"},
        {"host update", 1, "expected NAME=VALUE"},
        {"host update time", 1, "'time' is not NAME=VALUE"},
        {"host update time=x", 1, "time: 'x' is not a number"},
        {"host update speed=3", 1, "unknown name 'speed'"},
        {"host update complexity=11", 1, "out of range 1..10"},
        {"host composite", 1, "expected 'host composite FILE.png"},
        {"host refuse -1", 1, "not a number of requests"},
        {"save-window", 1, "expected 'save-window FILE.png'"},
        {"state a b", 1, "expected 'state FILE.json'"},
        {"ok now", 1, "expected 'ok'"},
        {"click 104\n\n# fine so far\nwait x", 4, "not a number of seconds"},
        {"release", 1, "release without a press"},
        {"press 105 up\nwait 1\nrelease\nrelease", 4, "release without a press"},
        {"press 105 up\nclick 104", 2, "click while the button pressed on line 1 is held"},
        {"press 91\npress 91", 2, "press while the button pressed on line 1 is held"},
        {"press 91\ndrag 91 1,1", 2, "drag while the button"},
        {"press 112\nchoose 112 2", 2, "choose while the button"},
        {"press 91\nhost update time=1", 2, "host update while the button"},
        {"press 91\nok", 2, "ok while the button"},
        {"press 91\ncancel", 2, "cancel while the button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            Parse(c.script);
            // Reached only when nothing was thrown. ADD_FAILURE lets the loop go on to the
            // remaining rows.
            ADD_FAILURE() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.Line(), c.line);
            const std::string message = e.what();
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the file and line.
            EXPECT_EQ(message.rfind("s.txt:" + std::to_string(c.line) + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

TEST(EditScript, WhatTheHeldButtonAllows)
{
    // Between press and release the pointer may move, time may pass and the
    // window may be looked at; the button is free again after release.
    const Script s = Parse("press 91\nmove 91\nmove 10,10\nwait 0.5\nsave-window a.png\nstate a.json\ntype 1\n"
                           "key Return\ncolor #000000\nclipboard x\nhost composite none\nhost refuse 1\nrelease\n"
                           "click 91\nok\n");
    // Getting here at all means that no line was refused: press, eleven actions while it is held,
    // release, click and ok make 15. The click after the release shows that the button is free
    // again.
    EXPECT_EQ(s.actions.size(), 15u);
}

TEST(EditScript, AMissingFileIsAnErrorWithoutALine)
{
    try {
        ReadScriptFile("/nonexistent/dir/script.txt");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        // 0 stands for no line, as the file could not be opened and nothing in it is to blame.
        EXPECT_EQ(e.Line(), 0);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/script.txt"), std::string::npos);
    }
}

}  // namespace

TEST(EditScript, MessagesQuoteAndShortenWhatTheScriptSays)
{
    // Far longer than any message may be, to show that a quoted word is cut and its full length
    // given in bytes.
    const std::string longWord(100000, '7');
    const struct {
        std::string script;
        // The text expected in the message, with control bytes written out as \x and two hex
        // digits. One script splits its literal after \x9B because the 2 that follows would
        // otherwise be read as another hex digit.
        const char* shown;
    } cases[] = {
        {"jump\x1B[2J", "'jump\\x1B[2J'"},
        {"click 10\x07", "'10\\x07'"},
        {"host \x1B]0;t\x07", "found 'host \\x1B]0;t\\x07'"},
        {"wait " + longWord, "(100000 bytes)"},
        {"key \x9B" "2J", "'\\x9B2J' is not Return"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        try {
            Parse(c.script);
            ADD_FAILURE() << "no error";
        } catch (const ScriptError& e) {
            const std::string message = e.what();
            // A failing message is itself cut to 300 characters, since it could hold the
            // 100000-byte word.
            EXPECT_NE(message.find(c.shown), std::string::npos) << message.substr(0, 300);
            EXPECT_LT(message.size(), 400u);
            // Unsigned, so that a byte such as 0x9B compares as 155 and not as a negative number.
            // Only printable ASCII, 0x20 to 0x7E, may appear, which also rules out line breaks.
            for (unsigned char ch : message)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
        }
    }
}

TEST(EditScript, AFileLargerThanAnyScriptIsRefusedWithoutReadingItAll)
{
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char dir[] = "/tmp/fn_script_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/big.txt";
    {
        // The inner block closes the stream, so the whole file is on disk before it is read back.
        std::ofstream out(path, std::ios::binary);
        // A valid line, so the size is the only thing that can be wrong with the file.
        const std::string line = "wait 0\n";
        // Using <= makes the file end just above the limit. With 1 MiB = 1048576 bytes and 7 bytes
        // a line, the last line starts at 1048572 and the file has 1048579 bytes.
        for (size_t written = 0; written <= kMaxScriptBytes; written += line.size())
            out << line;
    }
    try {
        ReadScriptFile(path);
        // Not FAIL, which would return at once and leave the file and its directory behind.
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Line(), 0);
        EXPECT_NE(std::string(e.what()).find("larger than 1 MiB"), std::string::npos) << e.what();
    }
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}
