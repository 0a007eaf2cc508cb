/*
 * Turns script text into a list of checked actions without carrying any of them out.
 * ReadScriptFile loads the bytes under a size limit and hands them to ParseScript, which builds a
 * LineParser for each content line; the parser picks a branch by the first word and fills a
 * ScriptAction. ParseScript itself tracks the held mouse button, the one piece of state that spans
 * lines. The first mistake ends the parse with a ScriptError that carries the source name and
 * line, so a caller gets either a whole script or none.
 */
#include "EditScript.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "FractalNoiseSchema.h"
#include "MessageText.h"
#include "TextLines.h"
#include "platform/CFString.h"
#include "platform/Events.h"

namespace epihost::cli {

namespace {

struct NamedKey {
    const char* name;
    UInt8 charCode;
    UInt32 keyCode;
};

// The character codes the platform's text fields act on, with the virtual
// key codes of the same keys on a desktop keyboard.
constexpr NamedKey kNamedKeys[] = {
    {"Return", 0x0D, 36}, {"Enter", 0x03, 76}, {"Escape", 0x1B, 53}, {"Tab", 0x09, 48},
    {"Backspace", 0x08, 51}, {"Delete", 0x7F, 117}, {"Left", 0x1C, 123}, {"Right", 0x1D, 124},
    {"Up", 0x1E, 126}, {"Down", 0x1F, 125}, {"Home", 0x01, 115}, {"End", 0x04, 119},
};

// The casts to unsigned char matter: tolower is undefined for the negative values a plain char can
// take with bytes above 0x7F.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A script's own words in a message: quoted, shortened, no control bytes.
std::string Quoted(std::string_view text)
{
    return QuotedText(text);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Accepts a word only if the whole of it is a decimal integer that fits T. "12x" fails because
// parsing stops before the end, and 40000 fails for SInt16 as out of range. from_chars also takes
// no leading space or plus sign.
template <class T>
std::optional<T> Integer(std::string_view text)
{
    T v{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

// Same whole-word rule as Integer. from_chars also reads "inf" and "nan", hence the isfinite test.
std::optional<double> Number(std::string_view text)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Characters of UTF-8 text as the one-byte character codes of the
// application's text encoding, which is what a key press carries.
std::optional<std::vector<UInt8>> KeyCharacters(std::string_view utf8, std::string* bad)
{
    // This function owns the string, so each return after this point has to release it first.
    CFStringRef whole = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
    if (!whole) {
        *bad = "is not UTF-8";
        return std::nullopt;
    }
    std::vector<UInt8> codes;
    const CFIndex length = CFStringGetLength(whole);
    // Converting one unit at a time lets the error message name the exact one that has no key.
    for (CFIndex i = 0; i < length; ++i) {
        CFStringRef one = CFStringCreateWithSubstring(nullptr, whole, CFRange{i, 1});
        // Room for one code byte and the terminator, so a character that needs more bytes fails to
        // convert. A zero byte is refused as well.
        char byte[2] = {};
        const bool ok = one && CFStringGetCString(one, byte, sizeof byte, GetApplicationTextEncoding()) && byte[0];
        // Released before ok is tested, so the failing path does not leak it.
        if (one)
            CFRelease(one);
        if (!ok) {
            char unit[16];
            std::snprintf(unit, sizeof unit, "U+%04X", unsigned(CFStringGetCharacterAtIndex(whole, i)));
            *bad = std::string("has the character ") + unit + ", which no key of the keyboard types";
            CFRelease(whole);
            return std::nullopt;
        }
        codes.push_back(UInt8(byte[0]));
    }
    CFRelease(whole);
    return codes;
}

// Parses a single line and is meant to be short-lived: it keeps a view of the line and references
// to the source name and base directory, which must all outlive it. The line must contain at least
// one word, since m_words[0] is read unchecked.
class LineParser {
public:
    LineParser(std::string_view line, int lineNo, const std::string& source, const std::filesystem::path& baseDir)
        : m_line(line), m_words(SplitWords(line)), m_lineNo(lineNo), m_source(source), m_baseDir(baseDir)
    {
    }

    // Each branch has to check the word count before it reads m_words[1] or beyond. Fields a verb
    // does not set keep their ScriptAction defaults.
    ScriptAction Parse()
    {
        ScriptAction a;
        a.line = m_lineNo;
        const std::string_view verb = m_words[0];
        if (verb == "wait") {
            a.verb = ScriptVerb::Wait;
            Count(2, 2, "wait SECONDS");
            const std::optional<double> s = Number(m_words[1]);
            if (!s || *s < 0)
                throw Fail("wait: " + Quoted(m_words[1]) + " is not a number of seconds, 0 or more");
            a.seconds = *s;
        } else if (verb == "click" || verb == "press") {
            a.verb = verb == "click" ? ScriptVerb::Click : ScriptVerb::Press;
            Count(2, 3, std::string(verb) + " ID [up|down]");
            ControlAndPart(a, 1);
        } else if (verb == "move") {
            a.verb = ScriptVerb::Move;
            Count(2, 3, "move ID [up|down] or move X,Y");
            // The comma tells the two forms apart: "move 10,20" is a point and "move 104 up" a
            // control. With three words the first argument is always taken as a control ID, so
            // "move 10,20 up" is refused there.
            if (m_words.size() == 2 && m_words[1].find(',') != std::string_view::npos) {
                a.toPoint = true;
                PointArgument(m_words[1], a.x, a.y, "move: X,Y");
            } else {
                ControlAndPart(a, 1);
            }
        } else if (verb == "release") {
            a.verb = ScriptVerb::Release;
            Count(1, 1, "release");
        } else if (verb == "drag") {
            a.verb = ScriptVerb::Drag;
            Count(3, 4, "drag ID DX,DY [STEPS]");
            a.control = ControlId(m_words[1]);
            PointArgument(m_words[2], a.x, a.y, "drag: DX,DY");
            // Without STEPS the default of 10 from ScriptAction stands.
            if (m_words.size() == 4) {
                const std::optional<int> steps = Integer<int>(m_words[3]);
                if (!steps || *steps < 1 || *steps > 10000)
                    throw Fail("drag: " + Quoted(m_words[3]) + " is not a number of steps from 1 to 10000");
                a.steps = *steps;
            }
        } else if (verb == "type") {
            a.verb = ScriptVerb::Type;
            // Taken from the raw line and not from the words, so spaces inside the text survive:
            // "type a  b" types both spaces.
            const std::string_view text = Rest();
            if (text.empty())
                throw Fail("type: nothing to type (type TEXT)");
            std::string bad;
            const auto codes = KeyCharacters(text, &bad);
            if (!codes)
                throw Fail("type: the text " + bad);
            // Typed text carries character codes only; key code and modifiers stay 0.
            for (UInt8 c : *codes)
                a.keys.push_back({c, 0, 0});
        } else if (verb == "key") {
            a.verb = ScriptVerb::Key;
            Count(2, 4, "key NAME [shift] [ctrl]");
            ScriptKey key;
            if (!LookupKey(m_words[1], key))
                throw Fail("key: " + Quoted(m_words[1]) +
                           " is not Return, Enter, Escape, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End "
                           "or one character");
            for (size_t i = 2; i < m_words.size(); ++i) {
                // 0 marks a word that is neither modifier. The modifiers may come in either order,
                // but each only once.
                const UInt32 bit = m_words[i] == "shift" ? shiftKey : m_words[i] == "ctrl" ? controlKey : 0;
                if (!bit)
                    throw Fail("key: " + Quoted(m_words[i]) + " is not shift or ctrl");
                if (key.modifiers & bit)
                    throw Fail("key: " + Quoted(m_words[i]) + " given twice");
                key.modifiers |= bit;
            }
            a.keys.push_back(key);
        } else if (verb == "choose") {
            a.verb = ScriptVerb::Choose;
            Count(3, 3, "choose ID ITEM");
            a.control = ControlId(m_words[1]);
            const std::optional<int> item = Integer<int>(m_words[2]);
            if (!item || *item < 1 || *item > 9999)
                throw Fail("choose: " + Quoted(m_words[2]) + " is not an item number (1 is the first item)");
            a.item = *item;
        } else if (verb == "color") {
            a.verb = ScriptVerb::Color;
            Count(2, 2, "color #RRGGBB or color cancel");
            Colour(a, m_words[1]);
        } else if (verb == "clipboard") {
            a.verb = ScriptVerb::Clipboard;
            // Unlike `type`, an empty rest is accepted here and gives an empty clipboard text.
            a.text = std::string(Rest());
        } else if (verb == "host") {
            Host(a);
        } else if (verb == "save-window" || verb == "state") {
            a.verb = verb == "state" ? ScriptVerb::State : ScriptVerb::SaveWindow;
            Count(2, 2, std::string(verb) + (verb == "state" ? " FILE.json" : " FILE.png"));
            // An absolute FILE replaces the base directory, as operator/ does for paths. Words are
            // split at blanks, so a name with a space in it fails the count above.
            a.path = m_baseDir / std::string(m_words[1]);
        } else if (verb == "ok" || verb == "cancel") {
            a.verb = verb == "ok" ? ScriptVerb::Ok : ScriptVerb::Cancel;
            Count(1, 1, std::string(verb));
        } else {
            throw Fail("unknown action " + Quoted(verb) +
                       " (wait, click, press, move, release, drag, type, key, choose, color, clipboard, host, "
                       "save-window, state, ok, cancel)");
        }
        return a;
    }

    // Returns the error instead of throwing it, so that callers write `throw Fail(...)` and the
    // end of the branch is visible to reader and compiler. Public because ParseScript reports its
    // button errors through it too.
    ScriptError Fail(const std::string& why) const
    {
        return ScriptError(PrintableText(m_source + ":" + std::to_string(m_lineNo) + ": " + why), m_lineNo);
    }

private:
    // The limits include the verb itself: "drag 5 1,2" counts as three words. `form` is only used
    // in the message.
    void Count(size_t least, size_t most, const std::string& form) const
    {
        if (m_words.size() < least || m_words.size() > most)
            throw Fail("expected '" + form + "', found " + Quoted(Trimmed()));
    }

    std::string_view Trimmed() const
    {
        std::string_view t = m_line;
        while (!t.empty() && IsBlank(t.front()))
            t.remove_prefix(1);
        while (!t.empty() && IsBlank(t.back()))
            t.remove_suffix(1);
        return t;
    }

    // Everything after the verb and the one separator that follows it.
    std::string_view Rest() const
    {
        // Leading blanks are skipped again so that the first word's length can be cut from the
        // front. Only one separator follows it: "type  a" with two spaces leaves " a". The empty
        // test covers a verb that stands alone, where there is no separator to remove.
        std::string_view t = m_line;
        while (!t.empty() && IsBlank(t.front()))
            t.remove_prefix(1);
        t.remove_prefix(m_words[0].size());
        if (!t.empty())
            t.remove_prefix(1);
        return t;
    }

    // Checks the form of the ID only; whether the dialog has such a control is not known at this
    // stage.
    SInt32 ControlId(std::string_view word) const
    {
        const std::optional<SInt32> id = Integer<SInt32>(word);
        if (!id || *id < 0)
            throw Fail(std::string(m_words[0]) + ": " + Quoted(word) + " is not a control ID (a number, 0 or more)");
        return *id;
    }

    // `at` is the index of the ID word, which the caller's Count must have guaranteed. With no
    // word after it the part stays Centre.
    void ControlAndPart(ScriptAction& a, size_t at) const
    {
        a.control = ControlId(m_words[at]);
        if (m_words.size() > at + 1) {
            const std::string_view part = m_words[at + 1];
            if (part == "up")
                a.part = ControlPart::UpArrow;
            else if (part == "down")
                a.part = ControlPart::DownArrow;
            else
                throw Fail(std::string(m_words[0]) + ": " + Quoted(part) + " is not up or down");
        }
    }

    // Splits at the first comma, so "-5,12" gives -5 and 12, while "1,2,3" fails because "2,3" is
    // not an integer. x and y are written only once both halves have parsed.
    void PointArgument(std::string_view word, SInt16& x, SInt16& y, const std::string& what) const
    {
        const size_t comma = word.find(',');
        const auto a = comma == std::string_view::npos ? std::nullopt : Integer<SInt16>(word.substr(0, comma));
        const auto b = comma == std::string_view::npos ? std::nullopt : Integer<SInt16>(word.substr(comma + 1));
        if (!a || !b)
            throw Fail(what + " expected, found " + Quoted(word) + " (two integers -32768 to 32767)");
        x = *a;
        y = *b;
    }

    void Colour(ScriptAction& a, std::string_view word) const
    {
        if (word == "cancel") {
            a.cancel = true;
            return;
        }
        unsigned v = 0;
        // The fixed length of 7 forces exactly six digits after the #, so short forms such as #FFF
        // are refused.
        bool ok = word.size() == 7 && word[0] == '#';
        if (ok) {
            const char* end = word.data() + word.size();
            const auto [ptr, ec] = std::from_chars(word.data() + 1, end, v, 16);
            ok = ec == std::errc() && ptr == end;
        }
        if (!ok)
            throw Fail("color: " + Quoted(word) + " is not #RRGGBB or cancel");
        // The narrowing casts keep the low byte: for #FF8000 the shifts give 0xFF, 0xFF80 and
        // 0xFF8000, which become 0xFF, 0x80 and 0x00.
        a.red = UInt8(v >> 16);
        a.green = UInt8(v >> 8);
        a.blue = UInt8(v);
    }

    void Host(ScriptAction& a) const
    {
        // A bare "host" gives an empty word here and falls through to the last branch's message.
        const std::string_view what = m_words.size() > 1 ? m_words[1] : std::string_view();
        if (what == "update") {
            a.verb = ScriptVerb::HostUpdate;
            if (m_words.size() < 3)
                throw Fail("host update: expected NAME=VALUE ...");
            for (size_t i = 2; i < m_words.size(); ++i)
                a.updates.push_back(Assignment(m_words[i]));
        } else if (what == "composite") {
            a.verb = ScriptVerb::HostComposite;
            Count(3, 3, "host composite FILE.png or host composite none");
            // "none" leaves the path empty, which means no composite. An image file really called
            // none has to be written as ./none.
            if (m_words[2] != "none")
                a.path = m_baseDir / std::string(m_words[2]);
        } else if (what == "refuse") {
            a.verb = ScriptVerb::HostRefuse;
            Count(3, 3, "host refuse N");
            const std::optional<int> n = Integer<int>(m_words[2]);
            if (!n || *n < 0)
                throw Fail("host refuse: " + Quoted(m_words[2]) + " is not a number of requests, 0 or more");
            a.count = *n;
        } else {
            throw Fail("expected 'host update', 'host composite' or 'host refuse', found " + Quoted(Trimmed()));
        }
    }

    // Looks the name up among the animatable values first and the settings second, so a name found
    // in both would be taken as animatable. `animatable` must be read before `index`, as it
    // decides which of the two tables the index refers to.
    HostAssignment Assignment(std::string_view word) const
    {
        HostAssignment h;
        h.text = std::string(word);
        // Only the first = separates, so a value may itself contain one.
        const size_t eq = word.find('=');
        if (eq == std::string_view::npos)
            throw Fail("host update: " + Quoted(word) + " is not NAME=VALUE");
        const std::string_view name = word.substr(0, eq), value = word.substr(eq + 1);
        if (const int index = FindAnimatable(name); index >= 0) {
            const std::optional<double> v = Number(value);
            if (!v)
                throw Fail("host update: " + std::string(name) + ": " + Quoted(value) + " is not a number");
            h.animatable = true;
            h.index = index;
            h.number = *v;
            return h;
        }
        const int index = FindSetting(name);
        if (index < 0)
            throw Fail("host update: unknown name " + Quoted(name) +
                       " (a setting as for --set, or time, contrast, brightness, offset-x, offset-y)");
        // An empty string from ParseSetting means success; otherwise it is the reason, and
        // h.setting is not used.
        if (std::string why = ParseSetting(FractalNoiseSettings()[size_t(index)], value, h.setting); !why.empty())
            throw Fail("host update: " + why);
        h.index = index;
        return h;
    }

    std::string_view m_line;
    std::vector<std::string_view> m_words;
    int m_lineNo;
    const std::string& m_source;
    const std::filesystem::path& m_baseDir;
};

bool HoldsButton(ScriptVerb v)
{
    return v == ScriptVerb::Press;
}

// Actions that need the mouse button up first: they press it themselves, or
// the host would act while the dialog is tracking the mouse.
bool NeedsButtonUp(ScriptVerb v)
{
    // Verbs left out, such as wait, move, type and state, are allowed while the button is held, so
    // a script can press, move, wait and then release.
    switch (v) {
    case ScriptVerb::Click:
    case ScriptVerb::Press:
    case ScriptVerb::Drag:
    case ScriptVerb::Choose:
    case ScriptVerb::HostUpdate:
    case ScriptVerb::Ok:
    case ScriptVerb::Cancel: return true;
    default: return false;
    }
}

// Covers just the verbs listed in NeedsButtonUp, whose error message uses it. A verb added there
// needs its name here too, or the message will show "?".
const char* VerbName(ScriptVerb v)
{
    switch (v) {
    case ScriptVerb::Click: return "click";
    case ScriptVerb::Press: return "press";
    case ScriptVerb::Drag: return "drag";
    case ScriptVerb::Choose: return "choose";
    case ScriptVerb::HostUpdate: return "host update";
    case ScriptVerb::Ok: return "ok";
    case ScriptVerb::Cancel: return "cancel";
    default: return "?";
    }
}

}  // namespace

// Tries the named keys first, in any letter case, then falls back to a single character: "a" gives
// its character code with key code 0, while "ab" or an empty name gives false. `out` is untouched
// on failure, and its modifiers start at 0 for the caller to add to.
bool LookupKey(std::string_view name, ScriptKey& out)
{
    for (const NamedKey& k : kNamedKeys) {
        if (EqualsIgnoringCase(name, k.name)) {
            out = {k.charCode, k.keyCode, 0};
            return true;
        }
    }
    std::string bad;
    const auto codes = KeyCharacters(name, &bad);
    if (!codes || codes->size() != 1)
        return false;
    out = {(*codes)[0], 0, 0};
    return true;
}

Script ParseScript(std::string_view text, const std::string& sourceName, const std::filesystem::path& baseDir)
{
    Script script;
    script.source = sourceName;
    // 0 stands for no button held, so line numbers must start at 1.
    int pressLine = 0;  // the press whose button is still held
    ForEachContentLine(text, [&](int lineNo, std::string_view line, const std::vector<std::string_view>&) {
        LineParser parser(line, lineNo, sourceName, baseDir);
        ScriptAction action = parser.Parse();
        if (pressLine && NeedsButtonUp(action.verb))
            throw parser.Fail(std::string(VerbName(action.verb)) + " while the button pressed on line " +
                              std::to_string(pressLine) + " is held (release it first)");
        if (action.verb == ScriptVerb::Release && !pressLine)
            throw parser.Fail("release without a press before it");
        if (HoldsButton(action.verb))
            pressLine = lineNo;
        else if (action.verb == ScriptVerb::Release)
            pressLine = 0;
        script.actions.push_back(std::move(action));
    });
    return script;
}

// For a bare file name parent_path is empty, and the script's relative paths are then resolved
// from the working directory.
Script ReadScriptFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptError("cannot open script " + QuotedText(path.string(), 200), 0);
    // A device or a pipe may never end: read the limit and one byte more.
    std::string text(kMaxScriptBytes + 1, '\0');
    // A script shorter than the buffer sets eofbit and failbit, which is the normal case, so only
    // bad() counts as an error. gcount then gives the number of bytes really read.
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad())
        throw ScriptError("cannot read script " + QuotedText(path.string(), 200), 0);
    text.resize(size_t(in.gcount()));
    // The extra byte is what reveals an oversized file: 1048576 bytes pass, while a longer file
    // fills the buffer to 1048577 and is refused, however much more would follow.
    if (text.size() > kMaxScriptBytes)
        throw ScriptError("script " + QuotedText(path.string(), 200) + " is larger than " +
                              std::to_string(kMaxScriptBytes >> 20) + " MiB",
                          0);
    return ParseScript(text, path.string(), path.parent_path());
}

}  // namespace epihost::cli
