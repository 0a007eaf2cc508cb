// The script runner's actions on a stand-in dialog of plain platform
// controls: where each action lands, when (the virtual clock), and what the
// state, window and log files say.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "EditSessionFixture.h"
#include "PngFile.h"

using nlohmann::json;

namespace {

class EditRunner : public EditSessionTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "StandIn.plugin" / "Contents");
        // The directories must exist before this file can be written. The raw string ends just
        // before the library path, a string the build defines, and the last piece closes the JSON.
        WriteFile(dir / "StandIn.plugin" / "Contents" / "Info.json",
                  std::string(R"({"CFBundleIdentifier": "test.standin", "CFBundleExecutable": ")") +
                      STANDIN_DIALOG_SO + "\"}");
    }
    ProgramResult Edit(const std::string& script) { return RunEdit((dir / "StandIn.plugin").string(), script); }
    // "t name index value" for each call or event, to compare with a list.
    std::vector<std::string> Timeline()
    {
        std::vector<std::string> lines;
        for (const json& j : Log()) {
            std::ostringstream s;
            // Streaming a double drops trailing zeros, so 250.0 appears as "250" and 0.0 as "0".
            // An entry is named by its call if it has one, otherwise by its event.
            s << j["t"].get<double>() << " " << (j.contains("call") ? j["call"] : j["event"]).get<std::string>();
            // The optional parts are added only if the entry has them, because indexing a key that
            // isn't there would be an error or yield null.
            if (j.contains("index"))
                s << " " << j["index"].get<int>() << " " << j["value"].get<double>();
            if (j.contains("code"))
                s << " " << j["code"] << " " << j["result"];
            if (j.contains("outcome"))
                s << " " << j["outcome"].get<std::string>();
            lines.push_back(s.str());
        }
        return lines;
    }
};

TEST_F(EditRunner, EachActionLandsOnItsControlAtItsTime)
{
    const ProgramResult r = Edit(
        "click 104\nkey a ctrl\ntype 250\nkey Return\n"  // t 0: the field's number goes out
        "wait 0.5\nchoose 112 3\n"                       // t 0.5: the third item
        "click 105 up\nclick 105 up\nclick 105 down\n"   // 5 -> 6 -> 7 -> 6
        "color #FF8000\nclick 114\n"                     // the picker, answered
        "wait 0.25\nstate s.json\nsave-window w.png\n"
        "click 104\nkey a ctrl\nkey Backspace\nkey Return\n"  // t 0.75: an empty field beeps
        "wait 1\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    // The times are sums of the waits: 0.5, then 0.5 + 0.25 = 0.75, then 0.75 + 1 = 1.75. SetValue
    // 2 carries 255, the red of #FF8000. The arrow clicks log nothing and show only in the state
    // file.
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 SetValue 1 250", "0.5 SettingsChanged", "0.5 SetValue 2 255",
                                                    "0.75 beep", "1.75 DialogNotify 1 1", "1.75 end ok"}))
        << ReadFile(dir / "log.jsonl");

    const json state = json::parse(ReadFile(dir / "s.json"));
    // The snapshot was taken at t 0.75 before the field was emptied, so it still has the focus and
    // the text 250.
    EXPECT_EQ(state["focus"], 104);
    std::map<int, json> byId;
    for (const json& c : state["controls"])
        if (!c["id"].is_null())
            byId[c["id"]] = c;
    // Counts distinct IDs; two controls sharing one would collapse into a single entry.
    ASSERT_EQ(byId.size(), 5u) << state.dump();
    EXPECT_EQ(byId[104]["kind"], "eutx");
    EXPECT_EQ(byId[104]["text"], "250");
    EXPECT_EQ(byId[104]["bounds"], (json{10, 10, 70, 30}));
    EXPECT_EQ(byId[105]["kind"], "larr");
    EXPECT_EQ(byId[105]["value"], 6);
    // An arrow control has no text, which is written as null and not as an empty string.
    EXPECT_EQ(byId[105]["text"], nullptr);
    EXPECT_EQ(byId[112]["kind"], "popb");
    EXPECT_EQ(byId[112]["value"], 3);
    // The menu ends at item 3, which is why choosing item 7 fails in the last test.
    EXPECT_EQ(byId[112]["maximum"], 3);
    EXPECT_EQ(byId[114]["title"], "Colour");
    EXPECT_EQ(byId[92]["value"], 1);
    EXPECT_EQ(byId[92]["enabled"], true);
    EXPECT_EQ(byId[92]["visible"], true);
    EXPECT_EQ(byId[92]["highlighted"], false);

    const epihost::cli::PngImage png = epihost::cli::ReadPng(dir / "w.png");
    EXPECT_EQ(png.width, 240);
    EXPECT_EQ(png.height, 160);
}

TEST_F(EditRunner, WhatTheClipboardHoldsIsPasted)
{
    // Without a wait line the whole session stays at t 0. Ctrl+A first, so that the pasted number
    // replaces the old one.
    const ProgramResult r = Edit("clipboard 42.5\nclick 104\nkey a ctrl\nkey v ctrl\nkey Return\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 SetValue 1 42.5", "0 DialogNotify 1 1", "0 end ok"}));
}

TEST_F(EditRunner, ACancelledPickerAndAButtonHeldAtTheEnd)
{
    // A cancelled picker; a press and a move without release at the end: the
    // script's end lets go and cancels the dialog.
    const ProgramResult r = Edit("color cancel\nclick 114\nwait 2\npress 105 up\nmove 10,10\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cancel\n");
    // -1 is what this dialog sends for a cancelled picker. No DialogNotify appears before the end,
    // and the arrow that was pressed but not released logs nothing.
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"0 SetValue 2 -1", "2 end cancel"}));
}

TEST_F(EditRunner, ALineTheDialogCannotCarryOutCancelsItWithTheLine)
{
    // These lines are well formed, so they pass the reading of the script and fail only when their
    // turn comes.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"click 104\nwait 1\nclick 999\nok\n", "session.txt:3: the dialog has no control with ID 999"},
        {"choose 112 7\nok\n", "session.txt:1: the menu of control 112 has no item 7"},
        {"save-window /nonexistent/dir/w.png\nok\n", "session.txt:1: cannot write /nonexistent/dir/w.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramResult r = Edit(c.script);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const std::vector<json> log = Log();
        // Unlike a malformed script, such a line stops a dialog that is already open, so a log
        // exists and ends with cancel.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back()["outcome"], "cancel");
    }
}

}  // namespace
