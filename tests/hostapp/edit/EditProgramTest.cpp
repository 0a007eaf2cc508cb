// epihost edit as a user runs it: the plug-in's real dialog from the built
// bundle, driven by a script on the headless backend, seen through the log,
// the state files and the settings file it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "EditSessionFixture.h"
#include "PngFile.h"

using nlohmann::json;

namespace {

// Runs the epihost program on short scripts and checks what the plug-in's dialog and the host said
// to each other. A test hands script text and options to Edit, which passes them to the fixture's
// RunEdit, and then reads the log, the state files and the settings file found in dir. Calls and
// Control pick entries out of that JSON. A state file is a snapshot taken at the script line that
// names it, so its place in the script decides what it shows, while the last log entry carries the
// final outcome, settings and parameters.
class EditProgram : public EditSessionTest {
protected:
    // Puts a 160x120 size in front of the test's own options. A test that needs another image size
    // has to call RunEdit itself, as the zoom test does.
    ProgramResult Edit(const std::string& script, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {"--width", "160", "--height", "120"});
        return RunEdit(FN_BUNDLE_DIR, script, args);
    }
    // Keeps log order, so the first element is the earliest match and back() the latest. An entry
    // without the key reads as an empty string and therefore doesn't match.
    static std::vector<json> Calls(const std::vector<json>& log, const std::string& name)
    {
        std::vector<json> calls;
        for (const json& j : log)
            if (j.value("call", "") == name || j.value("event", "") == name)
                calls.push_back(j);
        return calls;
    }
    json State(const std::string& name) { return json::parse(ReadFile(dir / name)); }
    // Returns JSON null when no control has this ID. Indexing that null by name gives null again,
    // so a missing control shows up as a failed comparison and not as a crash.
    static json Control(const json& state, int id)
    {
        for (const json& c : state["controls"])
            if (c["id"] == id)
                return c;
        return nullptr;
    }
};

TEST_F(EditProgram, LiveContrastTypedAndReturnGoesToTheHostAtOnce)
{
    // Ctrl+A selects the text already in the field so that 250 replaces it; typed alone it would
    // be added to the old number.
    const ProgramResult r = Edit("# live mode: Return sends the value\n"
                                 "click 104\nkey a ctrl\ntype 250\nkey Return\nstate after.json\nok\n",
                                 {"--out", (dir / "out.settings").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output is the outcome, followed by the path of the settings file when one was
    // written.
    EXPECT_EQ(r.out, "ok\n" + (dir / "out.settings").string() + "\n");

    const std::vector<json> log = Log();
    // Return sends it; leaving the field afterwards may send it again.
    const std::vector<json> sets = Calls(log, "SetValue");
    // Has to be an ASSERT: the lines below index the first element, which an empty vector doesn't
    // have.
    ASSERT_FALSE(sets.empty()) << ReadFile(dir / "log.jsonl");
    // Index 1 is contrast, as the final params entry below confirms by name.
    EXPECT_EQ(sets[0]["index"], 1);
    EXPECT_EQ(sets[0]["value"], 250.0);
    // Live mode's OK stores nothing more and closes.
    const std::vector<json> notes = Calls(log, "DialogNotify");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back()["code"], 1);
    // Result 0 goes with a dialog that closes here. In deferred mode the same 0 comes from a
    // refused OK that leaves it open, so the result has to be read together with the mode.
    EXPECT_EQ(notes.back()["result"], 0);
    EXPECT_EQ(log.back()["event"], "end");
    EXPECT_EQ(log.back()["outcome"], "ok");
    EXPECT_EQ(log.back()["params"]["contrast"], 250.0);

    // Return moved the keyboard focus on to the next field.
    const json state = State("after.json");
    EXPECT_EQ(Control(state, 104)["text"], "250");
    size_t labels = 0;
    // The test for stxt must come first: a control without text has null there, and
    // get<std::string>() throws on null. Each true result adds 1.
    for (const json& c : state["controls"])
        labels += c["kind"] == "stxt" && !c["text"].get<std::string>().empty();
    EXPECT_GT(labels, 0u);  // labels show their text too
    EXPECT_NE(state["focus"], 104);
    // Needed beside the check above, because a null focus also differs from 104 and would mean
    // that Return had dropped the focus altogether.
    EXPECT_NE(state["focus"], nullptr);

    const std::string out = ReadFile(dir / "out.settings");
    EXPECT_NE(out.find("signature FRNS\n"), std::string::npos) << out;
    // The spaces and the newline are part of the match: the newline keeps a value such as 2500
    // from passing as 250.
    EXPECT_NE(out.find("param  contrast      250\n"), std::string::npos) << out;
    // A parameter nobody edited is written too, with the value it started with.
    EXPECT_NE(out.find("param  time          0\n"), std::string::npos) << out;
}

TEST_F(EditProgram, LiveEscapePutsTheHostsValueBackIntoTheField)
{
    // The 5 is never confirmed, so Escape has an unsent edit to throw away.
    const ProgramResult r = Edit("click 104\nkey a ctrl\ntype 5\nkey Escape\nstate after.json\ncancel\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> gets = Calls(Log(), "GetValue");
    ASSERT_FALSE(gets.empty());
    // Being first in the log, this read must be the one for contrast; a GetValue for another
    // parameter while the dialog opens would fail here.
    EXPECT_EQ(gets[0]["index"], 1);
    EXPECT_EQ(gets[0]["value"], 100.0);  // the host's contrast
    const json state = State("after.json");
    EXPECT_EQ(Control(state, 104)["text"], "100");
    // Escape leaves no field focused, whereas Return in the test above moves on to another one.
    EXPECT_EQ(state["focus"], nullptr);
}

TEST_F(EditProgram, MenusBoxesAndTheColourStoreAtOnceInBothModes)
{
    // Both passes expect the same counts, which works only if each run begins a new log instead of
    // adding to the last one.
    for (const char* mode : {"live", "deferred"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options;
        if (std::string(mode) == "deferred")
            options.push_back("--deferred");
        // OK comes a second later, so what it stores is told apart by its time.
        const ProgramResult r =
            Edit("choose 112 3\nchoose 115 12\ncolor #FF0000\nclick 114\nclick 113\nwait 1\nok\n", options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<json> log = Log();
        size_t changedBeforeOk = 0;
        // Edits made before the wait carry t 0 and OK comes at t 1, so t < 1 picks out what was
        // sent without OK. The comparison adds 1 for each.
        for (const json& j : Calls(log, "SettingsChanged"))
            changedBeforeOk += j["t"].get<double>() < 1;
        // Two choose lines and the clicks on 114 and 113 make four changes; the color line by
        // itself makes none.
        EXPECT_EQ(changedBeforeOk, 4u);
        const json& settings = log.back()["settings"];
        EXPECT_EQ(settings["fractal-type"], 3);
        EXPECT_EQ(settings["composite"], 12);
        EXPECT_EQ(settings["color"], 0x000000FF);  // pure red, red in the low byte
        EXPECT_EQ(settings["invert"], 1);
    }
}

TEST_F(EditProgram, DeferredOkWithABadMeshWidthKeepsTheDialogOpenUntilItIsFixed)
{
    // The state line sits between the two OKs, so refused.json shows the field as the refusal left
    // it, before 250 is typed.
    const ProgramResult r = Edit("click 122\nkey a ctrl\ntype 0\nok\nstate refused.json\n"
                                 "click 122\nkey a ctrl\ntype 250\nok\n",
                                 {"--deferred", "--out", (dir / "out.settings").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> log = Log();

    // The first OK: refused, the field corrected to the minimum with a beep,
    // nothing sent to the host.
    std::vector<json> oks;
    for (const json& j : log)
        if (j.value("event", "") == "DialogNotify" && j["code"] == 1)
            oks.push_back(j);
    ASSERT_EQ(oks.size(), 2u) << ReadFile(dir / "log.jsonl");
    // Deferred mode answers 0 for a refused OK and 1 for one that was stored.
    EXPECT_EQ(oks[0]["result"], 0);
    EXPECT_EQ(oks[1]["result"], 1);
    const json refused = State("refused.json");
    // The typed 0 has been replaced by 1.0, so a second OK without retyping would start from a
    // valid width.
    EXPECT_EQ(Control(refused, 122)["text"], "1.0");
    EXPECT_FALSE(Calls(log, "beep").empty());

    // Nothing reached the host before the second OK.
    double firstOk = oks[0]["t"], secondOk = oks[1]["t"];
    for (const json& j : log) {
        const std::string call = j.value("call", "");
        if (call == "SettingsChanged" || call == "SetValue") {
            EXPECT_GE(j["t"].get<double>(), secondOk) << j.dump();
        }
    }
    EXPECT_LE(firstOk, secondOk);
    EXPECT_EQ(Calls(log, "SettingsChanged").size(), 1u);
    // Both counts run over the whole log, so a single value sent by the refused OK would raise
    // them. Five SetValue calls go out although the script edited only the mesh width, which is a
    // setting: the accepted OK sends parameters that weren't touched as well.
    EXPECT_EQ(Calls(log, "SetValue").size(), 5u);
    EXPECT_EQ(log.back()["outcome"], "ok");
    EXPECT_EQ(log.back()["settings"]["mesh-width"], 250.0);
    EXPECT_NE(ReadFile(dir / "out.settings").find("double mesh-width    250\n"), std::string::npos);
}

TEST_F(EditProgram, CancelRestoresTheHostsValuesAndWritesNothing)
{
    // One edit goes to a setting (the menu 112) and one to a parameter (field 100), because the
    // host has to restore both kinds.
    const ProgramResult r = Edit("choose 112 3\nclick 100\nkey a ctrl\ntype 40\nkey Return\ncancel\n",
                                 {"--out", (dir / "out.settings").string(), "--param", "time=10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cancel\n");
    // The path was given with --out, yet a cancelled session must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.settings"));
    const std::vector<json> log = Log();
    // The dialog did send both edits ...
    EXPECT_FALSE(Calls(log, "SettingsChanged").empty());
    const std::vector<json> sets = Calls(log, "SetValue");
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets[0]["index"], 0);
    EXPECT_EQ(sets[0]["value"], 40.0);
    // ... and the host went back to its own.
    EXPECT_EQ(log.back()["outcome"], "cancel");
    EXPECT_EQ(log.back()["settings"]["fractal-type"], 1);
    // 10 comes from --param, so cancelling returns to the value the session started with and not
    // to the default of 0.
    EXPECT_EQ(log.back()["params"]["time"], 10.0);
    // No temporary file may be left behind either, under whatever name it has in front of or after
    // .tmp.
    for (const std::string& f : dir.Files())
        EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

TEST_F(EditProgram, TheHostsStateAndItsAnswersReachTheDialog)
{
    // Each case: options, a script ending in `state s.json` and `cancel`,
    // the composite requests the log shows as flag/result pairs, how many
    // images were delivered, and what the state shows.
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* script;
        // In order, the request made on opening included. For the refusal case: opening gives {1,
        // 1}; after "host refuse 1" the click on 93 gives {1, 0}, and the retry with flag 0 gives
        // {0, 1}.
        std::vector<std::pair<int, int>> requests;
        // Equals the number of pairs whose result is 1, since a refused request delivers no image:
        // {1, 1}, {1, 0}, {0, 1} make 2.
        size_t deliveries;
        // May be empty (nullptr) where requests and deliveries say enough; calling an empty
        // std::function throws, hence the test before the call.
        std::function<void(const json&)> check;
    } cases[] = {
        {"preview off: nothing is asked for, the preview buttons are disabled",
         {"--preview", "off"},
         "",
         {},
         0,
         [](const json& s) {
             EXPECT_EQ(Control(s, 92)["value"], 0);
             for (int id : {93, 94, 95})
                 EXPECT_EQ(Control(s, id)["enabled"], false) << id;
         }},
        {"read-only values: their fields and the preview box are disabled",
         {"--readonly-params"},
         "",
         {{1, 1}},
         1,
         [](const json& s) {
             for (int id : {100, 104, 106, 108, 110, 92})
                 EXPECT_EQ(Control(s, id)["enabled"], false) << id;
             // One control that stays enabled shows that the option doesn't simply disable the
             // whole dialog.
             EXPECT_EQ(Control(s, 102)["enabled"], true);
         }},
        {"a refusal is retried with 0",
         {},
         "host refuse 1\nclick 93\nwait 0.1\n",
         {{1, 1}, {1, 0}, {0, 1}},
         2,
         nullptr},
        {"without an image every request is refused",
         {},
         "host composite none\nclick 93\nwait 0.1\n",
         {{1, 1}, {1, 0}, {0, 0}},
         1,
         nullptr},
        {"a host update reloads the controls",
         {},
         "host update contrast=300 fractal-type=ring\n",
         {{1, 1}, {1, 1}},
         2,
         [](const json& s) {
             EXPECT_EQ(Control(s, 104)["text"], "300");
             // The name ring stands for value 3, which is also the number of its menu item.
             EXPECT_EQ(Control(s, 112)["value"], 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot comes after the case's own lines and before cancel, while the dialog is
        // still open.
        const ProgramResult r = Edit(std::string(c.script) + "state s.json\ncancel\n", c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<json> log = Log();
        std::vector<std::pair<int, int>> requests;
        for (const json& j : Calls(log, "RequestComposite"))
            requests.emplace_back(j["flag"], j["result"]);
        // Compared as an ordered list, so an extra request fails as well as a missing or swapped
        // one.
        EXPECT_EQ(requests, c.requests);
        // Matches the delivery event named exactly "composite"; RequestComposite entries are not
        // counted.
        EXPECT_EQ(Calls(log, "composite").size(), c.deliveries);
        if (c.check)
            c.check(State("s.json"));
    }
}

TEST_F(EditProgram, TheWindowShowsTheCompositeImageInThePreview)
{
    // With no noise drawn (opacity 0) the preview is the host's image, drawn
    // through DrawToPort into the pane's offscreen and from there into the
    // window that save-window writes.
    const ProgramResult r = Edit("host update opacity=0\nwait 0.1\nstate s.json\nsave-window w.png\ncancel\n",
                                 {"--background", "#00C040"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Calls(Log(), "DrawToPort").empty());
    const json pane = Control(State("s.json"), 91);
    // The pane is const, and indexing a const null by name throws, so a missing control is
    // reported here first.
    ASSERT_FALSE(pane.is_null());
    // Bounds are left, top, right, bottom: elements 0 and 2 give the horizontal middle, 1 and 3
    // the vertical one.
    const int x = (pane["bounds"][0].get<int>() + pane["bounds"][2].get<int>()) / 2;
    const int y = (pane["bounds"][1].get<int>() + pane["bounds"][3].get<int>()) / 2;
    const epihost::cli::PngImage png = epihost::cli::ReadPng(dir / "w.png");
    // Four samples per pixel, rows from the top. In a window 240 wide, pixel (10, 5) starts at (5
    // * 240 + 10) * 4 = 4840; the + 3 makes sure its last sample exists too.
    ASSERT_LT(size_t(y * png.width + x) * 4 + 3, png.rgba.size());
    const uint16_t* p = &png.rgba[size_t(y * png.width + x) * 4];
    // The samples are 16 bits wide but hold the file's 8-bit values unscaled, so #00C040 reads
    // 0xC0 and not 0xC0C0; 0xFF is full opacity.
    EXPECT_EQ(std::vector<uint16_t>(p, p + 4), (std::vector<uint16_t>{0x00, 0xC0, 0x40, 0xFF}));
}

TEST_F(EditProgram, TheSettingsFilesParamLinesAreWhereTheDialogStarts)
{
    // The dash sends the settings to standard output, where the test can add its own param lines
    // before saving them.
    const ProgramResult defaults = RunEpihost({"settings", "defaults", "--bundle", FN_BUNDLE_DIR, "--out", "-"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    WriteFile(dir / "start.settings", defaults.out + "param time 20\nparam contrast 300\n");
    const ProgramResult r =
        Edit("state s.json\ncancel\n", {"--settings", (dir / "start.settings").string(), "--param", "time=5"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json state = State("s.json");
    EXPECT_EQ(Control(state, 104)["text"], "300");
    EXPECT_EQ(Control(state, 100)["text"], "5.0");  // --param wins over the file
    // Still 300 after cancel: the file's param lines are part of what the host started with, so
    // cancelling keeps them.
    EXPECT_EQ(Log().back()["params"]["contrast"], 300.0);
}

TEST_F(EditProgram, ZoomAndDragMoveTheVisiblePartOfThePreview)
{
    // An 800x600 image opens at 50% (400x300, inside the 480x360 pane); one
    // step in makes it 66.6% (533x400), centred at scroll (-26, -20). A drag
    // by (40, 30) in 4 steps moves it by (10, 8), (20, 15), (30, 23), (40, 30)
    // from there, held at 0: scroll (-16, -12), (-6, -5), (0, 0), then no
    // change, so no redraw, and the render after the release.
    const auto background = dir / "background.png";
    const ProgramResult picture = RunEpihost({"render", "--bundle", FN_BUNDLE_DIR, "--width", "800", "--height", "600",
                                              "--jobs", "1", "--out", background.string()});
    ASSERT_EQ(picture.status, 0) << picture.err;
    // Calls RunEdit directly because Edit would add its 160x120 size to an 800x600 background.
    const ProgramResult r = RunEdit(FN_BUNDLE_DIR, "click 94\nwait 0.5\ndrag 91 40,30 4\ncancel\n",
                                    {"--background", background.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<int>> afterZoom;
    for (const json& j : Calls(Log(), "DrawToPort"))
        if (j["t"].get<double>() >= 0.5)
            afterZoom.push_back({j["src"][0], j["src"][1], j["src"][2], j["src"][3]});
    // The source corner is the scroll with its sign turned: -26 + 10 = -16 and -20 + 8 = -12 give
    // {16, 12}. In the third step -26 + 30 and -20 + 23 are both above 0 and are held there.
    EXPECT_EQ(afterZoom, (std::vector<std::vector<int>>{
                             {16, 12, 480, 360}, {6, 5, 480, 360}, {0, 0, 480, 360}, {0, 0, 480, 360}}));
}

TEST_F(EditProgram, MalformedScriptsAndAMissingDisplayStopBeforeTheDialogOpens)
{
    const struct {
        std::string script;
        const char* message;
    } cases[] = {
        {"click 104\n\nwait soon\nok\n", "session.txt:3: wait: 'soon' is not a number of seconds"},
        {"press 91\nok\n", "session.txt:2: ok while the button pressed on line 1 is held"},
        {"host update contrast=5000\n", "session.txt:1: host update contrast: value 5000 is out of range 0..1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // An earlier pass must not leave a log that the check below would take for this one's.
        // Removing a file that doesn't exist is no error.
        std::filesystem::remove(dir / "log.jsonl");
        const ProgramResult r = Edit(c.script, {"--out", (dir / "out.settings").string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        // No log at all means the run stopped before a session began; a line that fails later does
        // leave one.
        EXPECT_FALSE(std::filesystem::exists(dir / "log.jsonl"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.settings"));
    }
    // Started without RunEdit, which would supply a script and so hide the error.
    const ProgramResult r = RunEpihost({"edit", "--bundle", FN_BUNDLE_DIR});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("edit needs a display or --script FILE"), std::string::npos) << r.err;
}

}  // namespace
