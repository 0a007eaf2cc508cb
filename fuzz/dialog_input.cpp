// Raw user input on the settings dialog as `epihost edit` shows it: the
// plug-in's dialog opened through EntryPoint with the host's OK and Cancel
// buttons in its window, then key presses, clicks, drags and held buttons
// with virtual time between them. The input is queued on the headless
// backend one event at a time, whenever the loop that waits asks for more
// (the main loop, a control's mouse tracking, an open menu, the colour
// picker), and aimed at the controls of whichever window is in front then.
//
// Whatever the user does: the host's animatable values stay finite and in
// the ranges the plug-in describes; the plug-in never misuses the host's
// procedures; after OK the settings it handed back read as a valid settings
// file (what `epihost settings check` accepts); after Cancel the host holds
// what it held before; the dialog releases every host object it made; and
// once it is gone nothing of it runs again (no more calls of the host's
// dialog procedures; the sanitizers see to use after free).
//
// Input: one byte of set-up, then operations of one to three bytes each.
//   set-up   bit 0 deferred mode, bit 1 animatable values read-only, bit 2
//            preview off at opening, bit 3 no composite image, bit 4 Cancel
//            at the end instead of OK, bits 5-6 the composite image's size
//   op % 10  0 key (index, modifiers)   1 type (length, characters...)
//            2 click (where)            3 press (where)
//            4 move (where)             5 release
//            6 wait (1/100 s units)     7 clipboard text (length, characters...)
//            8 double click (where)     9 the host moves an animatable value
//                                         (index, where in its range)
// A "where" is two bytes: a control of the front window (the dialog's
// controls in creation order, the picker's, or the open menu's items) and a
// spot in and just around it; or, when the first byte is 0xF0 or more, any
// point of the window and a little beyond it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ArchiveText.h"
#include "EditSession.h"
#include "FractalNoiseSchema.h"
#include "PluginHost.h"
#include "SettingsSupport.h"
#include "epi/EPI.h"
#include "platform/Carbon.h"
#include "platform/ColorPicker.h"
#include "platform/Headless.h"
#include "platform/TextControls.h"

using namespace epihost;
using namespace epihost::cli;

namespace {

// Enough for a session a user would call long. The preview is most of the
// work of a step: a render is some 75 ms at complexity 10 under the
// sanitizers (and a held arrow renders at every repeat), a composite image
// delivered after a request is rescaled for the pane and rendered over. So
// the input also ends once the preview has been drawn or a composite image
// asked for kMaxPreviewWork times together: one input stays within a few
// seconds.
constexpr size_t kMaxInputBytes = 1024;
constexpr int kMaxOperations = 200;
constexpr int kMaxPreviewWork = 32;
constexpr double kMaxVirtualSeconds = 20;
constexpr double kTurn = 0.05;
constexpr double kWaitUnit = 1.0 / 100;
// The longest the user rests at once: a held arrow repeats all the while,
// rendering each time, and the preview budget is only looked at between
// events.
constexpr double kMaxWait = 2.5;
// How long the loop runs on after the dialog is gone, for a timer or a
// delivery left behind to show itself.
constexpr double kAfterClose = 2;

constexpr int kOperationCount = 10;
enum Operation { kKey, kType, kClick, kPress, kMove, kRelease, kWait, kClipboard, kDoubleClick, kHostUpdate };

// The host's layer under the effect: smaller and larger than the preview
// pane, at extreme aspect ratios, down to one pixel.
struct CompositeSize {
    int width, height;
};
constexpr CompositeSize kComposites[] = {{160, 120}, {1200, 90}, {1, 1}, {37, 700}};

// The keys a user of the dialog presses: navigation, confirmation and
// editing keys, and what goes into a number, signs and exponents included.
const UInt8 kKeys[] = {
    kTabCharCode, kReturnCharCode, kEnterCharCode, kEscapeCharCode, kLeftArrowCharCode, kRightArrowCharCode,
    kUpArrowCharCode, kDownArrowCharCode, kBackspaceCharCode, kDeleteCharCode, kHomeCharCode, kEndCharCode,
    '0', '1', '2', '5', '9', '-', '+', '.', ',', 'e', 'E', ' ', 'a', 'c', 'v', 'x', 'z', 'n', 'i', 0xA5,
};
// What typing and the clipboard are made of.
const char kTypeable[] = "0123456789-.e+ 0123456789-.";
const UInt32 kModifiers[] = {0, shiftKey, controlKey, cmdKey, optionKey, shiftKey | controlKey};

struct Input {
    const uint8_t* data;
    size_t size;
    bool Empty() const { return size == 0; }
    uint8_t Byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
};

// DIALOG_INPUT_TRACE=1 in the environment prints what each input does, and
// DIALOG_INPUT_PNG=FILE writes the screen as the input leaves it, before
// OK or Cancel: to read a finding by.
bool Tracing()
{
    static const bool tracing = std::getenv("DIALOG_INPUT_TRACE") != nullptr;
    return tracing;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "dialog_input: %s\n", what);
    std::abort();
}

Rect PortBounds(WindowRef window)
{
    Rect r{};
    GetPortBounds(GetWindowPort(window), &r);
    return r;
}

void CollectControls(ControlRef parent, std::vector<Rect>& out)
{
    UInt16 count = 0;
    if (CountSubControls(parent, &count) != noErr)
        return;
    for (UInt16 i = 1; i <= count; ++i) {
        ControlRef child = nullptr;
        if (GetIndexedSubControl(parent, i, &child) != noErr || !child)
            continue;
        Rect r{};
        GetControlBounds(child, &r);
        // Labels and group frames carry no ID; points anywhere still reach them.
        ControlID id{};
        GetControlID(child, &id);
        if (id.id != 0 && r.right > r.left && r.bottom > r.top)
            out.push_back(r);
        CollectControls(child, out);
    }
}

// The window's controls that a user acts on (those with an ID), in creation
// order: the plug-in's and the host's buttons.
std::vector<Rect> ControlRects(WindowRef window)
{
    std::vector<Rect> rects;
    ControlRef root = nullptr;
    if (GetRootControl(window, &root) == noErr && root)
        CollectControls(root, rects);
    return rects;
}

// A point of r from 16 steps across and down, the first and the last of
// them just outside it: arrows' halves, fields' ends, edges and near misses.
Point SpotIn(const Rect& r, uint8_t spot)
{
    const int fx = spot & 15, fy = spot >> 4;
    const int h = r.left - 2 + fx * (r.right - r.left + 3) / 15;
    const int v = r.top - 2 + fy * (r.bottom - r.top + 3) / 15;
    return {SInt16(v), SInt16(h)};
}

struct Target {
    WindowRef window = nullptr;
    Point where = {0, 0};
};

struct Host {
    PluginHost* plugin = nullptr;
    Offscreen* composites[std::size(kComposites)] = {};
    std::vector<uint8_t> defaultSettings;
    double defaultParams[kParamValueCount] = {};
};
Host* g_host = nullptr;

// One opening of the dialog, driven by the input.
class Run {
public:
    Run(Input input, EditSession& session) : m_in(input), m_session(session) {}

    void Drive();
    void Finish(bool cancel);

private:
    WindowRef Dialog() const { return static_cast<WindowRef>(m_session.Window()); }
    bool MoreInput()
    {
        return !m_in.Empty() && m_operations < kMaxOperations && headless::Now() - m_start < kMaxVirtualSeconds &&
               PreviewWork() < kMaxPreviewWork;
    }
    int PreviewWork();
    // Carries out operations until one queues input or the input ends;
    // false when nothing was queued. Nested: a loop inside a handler asks.
    bool Feed(bool nested);
    bool FeedOne(bool nested);
    // Whatever waits for input last: a picker still open is left by Escape.
    void FeedLast();
    // Turns the main loop until the queued input is taken, carrying out the
    // host's buttons as epihost does.
    void Drain();
    void CheckValues() const;

    Target Where();
    Target MenuWhere(uint8_t what, uint8_t spot);
    Target RawPoint(WindowRef window);
    void Mouse(RawInput::Kind kind, const Target& at);
    void Key(UInt8 charCode, UInt32 modifiers);
    EventTime At() const { return headless::Now() + m_delay; }

    Input m_in;
    EditSession& m_session;
    int m_operations = 0;
    EventTime m_start = headless::Now();
    double m_delay = 0;
    Target m_pointer;
    bool m_leftPicker = false;
    size_t m_callsSeen = 0;
    int m_previewWork = 0;
    std::vector<Rect> m_dialogControls;
};

int Run::PreviewWork()
{
    const std::vector<DialogCall>& calls = g_host->plugin->Session().DialogCalls();
    for (; m_callsSeen < calls.size(); ++m_callsSeen)
        if (calls[m_callsSeen].proc == Proc::DrawToPort || calls[m_callsSeen].proc == Proc::RequestComposite)
            ++m_previewWork;
    return m_previewWork;
}

Target Run::RawPoint(WindowRef window)
{
    const Rect r = PortBounds(window);
    const int x = m_in.Byte(), y = m_in.Byte();
    const int h = r.left - 8 + x * (r.right - r.left + 16) / 255;
    const int v = r.top - 8 + y * (r.bottom - r.top + 16) / 255;
    return {window, {SInt16(v), SInt16(h)}};
}

Target Run::MenuWhere(uint8_t what, uint8_t spot)
{
    std::vector<std::pair<WindowRef, Point>> items;
    for (MenuItemIndex i = 1; i <= 64; ++i) {
        WindowRef menu = nullptr;
        Point at{};
        if (!headless::MenuItemLocation(i, &menu, &at))
            break;
        items.emplace_back(menu, at);
    }
    // Now and then somewhere else than an item: the dialog under the menu.
    if (items.empty() || what >= 0xE0)
        return {Dialog(), SpotIn(PortBounds(Dialog()), spot)};
    const auto& [menu, at] = items[what % items.size()];
    // Within a few pixels of the item's centre, now and then off it.
    return {menu, {SInt16(at.v + ((spot >> 4) - 8) / 2), SInt16(at.h + (spot & 15) * 6 - 45)}};
}

Target Run::Where()
{
    const uint8_t what = m_in.Byte();
    if (headless::MenuItemLocation(1, nullptr, nullptr))
        return MenuWhere(what, m_in.Byte());
    WindowRef picker = GetColorPickerWindow();
    WindowRef window = picker ? picker : Dialog();
    if (what >= 0xF0)
        return RawPoint(window);
    const uint8_t spot = m_in.Byte();
    if (picker) {
        const ControlID id = {kColorPickerSignature, SInt32(kColorPickerRedFieldID + what % 8)};
        ControlRef control = nullptr;
        Rect r = PortBounds(picker);
        if (GetControlByID(picker, &id, &control) == noErr && control)
            GetControlBounds(control, &r);
        return {picker, SpotIn(r, spot)};
    }
    if (m_dialogControls.empty())
        return {window, SpotIn(PortBounds(window), spot)};
    return {window, SpotIn(m_dialogControls[what % m_dialogControls.size()], spot)};
}

void Run::Mouse(RawInput::Kind kind, const Target& at)
{
    if (!at.window || !IsValidWindowPtr(at.window))
        return;
    if (Tracing())
        std::fprintf(stderr, "%8.3f %s %s (%d, %d)\n", At(),
                     kind == RawInput::Kind::MouseDown ? "down" : kind == RawInput::Kind::MouseUp ? "up" : "move",
                     at.window == Dialog() ? "dialog" : at.window == GetColorPickerWindow() ? "picker" : "menu",
                     at.where.h, at.where.v);
    switch (kind) {
    case RawInput::Kind::MouseDown: headless::MouseDown(at.window, at.where, 0, At()); break;
    case RawInput::Kind::MouseUp: headless::MouseUp(at.window, at.where, 0, At()); break;
    default: headless::MouseMove(at.window, at.where, 0, At()); break;
    }
    m_delay = 0;
    m_pointer = at;
}

void Run::Key(UInt8 charCode, UInt32 modifiers)
{
    // The keyboard's events go to the window that has it: the picker while
    // it is open, the dialog otherwise.
    WindowRef focus = GetUserFocusWindow();
    if (!focus || !IsValidWindowPtr(focus))
        focus = Dialog();
    if (Tracing())
        std::fprintf(stderr, "%8.3f key %d modifiers 0x%x %s\n", At(), charCode, unsigned(modifiers),
                     focus == Dialog() ? "dialog" : "picker");
    headless::KeyDown(focus, charCode, modifiers, 0, At());
    m_delay = 0;
}

bool Run::FeedOne(bool nested)
{
    ++m_operations;
    const size_t before = headless::PendingInput();
    switch (m_in.Byte() % kOperationCount) {
    case kKey: {
        const UInt8 key = kKeys[m_in.Byte() % sizeof kKeys];
        Key(key, kModifiers[m_in.Byte() % (sizeof kModifiers / sizeof kModifiers[0])]);
        break;
    }
    case kType: {
        const int length = 1 + m_in.Byte() % 8;
        for (int i = 0; i < length; ++i)
            Key(UInt8(kTypeable[m_in.Byte() % (sizeof kTypeable - 1)]), 0);
        break;
    }
    case kClick: {
        const Target at = Where();
        Mouse(RawInput::Kind::MouseDown, at);
        Mouse(RawInput::Kind::MouseUp, at);
        break;
    }
    case kDoubleClick: {
        const Target at = Where();
        for (int i = 0; i < 2; ++i) {
            Mouse(RawInput::Kind::MouseDown, at);
            Mouse(RawInput::Kind::MouseUp, at);
        }
        break;
    }
    case kPress: Mouse(RawInput::Kind::MouseDown, Where()); break;
    case kMove: Mouse(RawInput::Kind::MouseMove, Where()); break;
    case kRelease: Mouse(RawInput::Kind::MouseUp, m_pointer.window ? m_pointer : Target{Dialog(), {0, 0}}); break;
    case kWait: {
        m_delay = std::min(kMaxWait, m_delay + (1 + m_in.Byte()) * kWaitUnit);
        // A loop inside a handler (a held arrow, a drag) sees the time pass
        // as the mouse resting where it is; the main loop just idles.
        if (nested && m_pointer.window) {
            Mouse(RawInput::Kind::MouseMove, m_pointer);
        } else if (!nested) {
            RunCurrentEventLoop(m_delay);
            m_delay = 0;
        }
        break;
    }
    case kClipboard: {
        std::string text;
        const int length = m_in.Byte() % 24;
        for (int i = 0; i < length; ++i)
            text += kTypeable[m_in.Byte() % (sizeof kTypeable - 1)];
        headless::SetClipboardText(text);
        if (Tracing())
            std::fprintf(stderr, "%8.3f clipboard '%s'\n", headless::Now(), text.c_str());
        break;
    }
    case kHostUpdate: {
        // Another frame, say. The host acts from its own loop only, never
        // from inside a handler of the dialog.
        HostAssignment change;
        change.animatable = true;
        change.index = m_in.Byte() % kParamValueCount;
        const uint8_t where = m_in.Byte();
        const auto& params = g_host->plugin->Params();
        if (nested || size_t(change.index) >= params.size() || !params[size_t(change.index)].described)
            break;
        const ParamDescription& d = params[size_t(change.index)];
        change.number = where == 255 ? d.max : d.min + (d.max - d.min) * where / 255;
        if (d.kind == 2)
            change.number = std::round(change.number);
        if (Tracing())
            std::fprintf(stderr, "%8.3f host update %d = %g\n", headless::Now(), change.index, change.number);
        m_session.HostUpdate({change});
        break;
    }
    }
    return headless::PendingInput() > before;
}

bool Run::Feed(bool nested)
{
    while (MoreInput())
        if (FeedOne(nested))
            return true;
    return false;
}

void Run::FeedLast()
{
    WindowRef picker = GetColorPickerWindow();
    if (picker && !m_leftPicker) {
        m_leftPicker = true;
        headless::KeyDown(picker, kEscapeCharCode, 0, 0, At());
    }
}

void Run::CheckValues() const
{
    const HostSession& s = g_host->plugin->Session();
    const auto& params = g_host->plugin->Params();
    for (int i = 0; i < kParamValueCount; ++i) {
        const double v = s.ParamValue(i);
        if (!std::isfinite(v))
            Fail("an animatable value is not finite");
        if (size_t(i) < params.size() && params[size_t(i)].described &&
            (v < params[size_t(i)].min || v > params[size_t(i)].max))
            Fail("an animatable value is outside its range");
    }
    if (!s.Errors().empty()) {
        std::fprintf(stderr, "host error: %s\n", s.Errors().front().c_str());
        Fail("the plug-in misused the host's procedures");
    }
}

void Run::Drain()
{
    for (int turns = 0; m_session.IsOpen(); ++turns) {
        if (m_session.TakeHostAnswer()) {
            CheckValues();
            continue;
        }
        if (headless::PendingInput() == 0 && turns > 0)
            break;
        RunCurrentEventLoop(kTurn);
        CheckValues();
    }
}

void Run::Drive()
{
    m_dialogControls = ControlRects(Dialog());
    headless::OnInputExhausted([this] {
        if (!Feed(true))
            FeedLast();
    });
    while (m_session.IsOpen() && MoreInput()) {
        Feed(false);
        Drain();
    }
    headless::OnInputExhausted(nullptr);
}

void Run::Finish(bool cancel)
{
    if (const char* png = std::getenv("DIALOG_INPUT_PNG"))
        headless::WriteScreenPNG(png);
    // The user ends with the host's buttons. OK that deferred mode refuses
    // (a field the dialog will not take) leaves Cancel.
    for (int attempt = 0; attempt < 2 && m_session.IsOpen(); ++attempt) {
        ControlRef button = m_session.HostButton(cancel || attempt > 0 ? HostAnswer::Cancel : HostAnswer::Ok);
        if (!button)
            Fail("the host's buttons are gone while the dialog is open");
        Rect r{};
        GetControlBounds(button, &r);
        headless::Click(Dialog(), {SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        Drain();
    }
    if (m_session.IsOpen())
        Fail("the host's Cancel button did not close the dialog");
}

// The settings the plug-in hands back, written and read as a settings file.
void CheckSettingsFile(PluginHost& plugin)
{
    const std::string text = FormatSettings(plugin.SaveSettings(), ParamLines(plugin.Session().ParamValues()));
    try {
        const ArchiveDocument doc = ParseArchiveText(text, "dialog", LookupSchema);
        if (doc.signature != kFractalNoiseSignature)
            Fail("the settings are not Fractal Noise's");
    } catch (const ArchiveTextError& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), text.c_str());
        Fail("the settings after OK are not a valid settings file");
    }
}

std::vector<uint8_t> HandleBytes(HostSession& s)
{
    return std::vector<uint8_t>(s.Settings().Data(), s.Settings().Data() + s.Settings().Size());
}

// A colour ramp whose alpha falls off to the right, as a host's layer below.
Offscreen& MakeComposite(HostSession& s, int w, int h)
{
    Offscreen& image = s.CreateOffscreen(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.Set(x, y, {uint16_t(x * 255 / std::max(w - 1, 1)), uint16_t(y * 255 / std::max(h - 1, 1)),
                             uint16_t((x + y) & 255), uint16_t(255 - x * 128 / w)});
    return image;
}

}  // namespace

// The plug-in is loaded once, before the first input: what loading keeps
// for good is not an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_host = new Host;
    g_host->plugin = new PluginHost(FN_BUNDLE_DIR);
    HostSession& s = g_host->plugin->Session();
    g_host->defaultSettings = HandleBytes(s);
    std::copy(s.ParamValues(), s.ParamValues() + kParamValueCount, g_host->defaultParams);
    for (size_t i = 0; i < std::size(kComposites); ++i)
        g_host->composites[i] = &MakeComposite(s, kComposites[i].width, kComposites[i].height);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputBytes)
        return -1;
    PluginHost& plugin = *g_host->plugin;
    HostSession& s = plugin.Session();
    Input in{data, size};
    const uint8_t setup = in.Byte();

    headless::Reset();
    FlushEventQueue(GetMainEventQueue());
    std::copy(g_host->defaultSettings.begin(), g_host->defaultSettings.end(), s.Settings().Data());
    std::copy(g_host->defaultParams, g_host->defaultParams + kParamValueCount, s.ParamValues());
    s.ShowPreview() = setup & 4 ? 0 : 1;
    s.ClearDialogCalls();
    s.ClearErrors();

    const UInt32 flags = (setup & 1 ? EPIDIALOG_APPLY_ON_OK : 0) | (setup & 2 ? EPIDIALOG_PARAMS_READ_ONLY : 0);
    const std::vector<uint8_t> settingsBefore = HandleBytes(s);
    double paramsBefore[kParamValueCount];
    std::copy(s.ParamValues(), s.ParamValues() + kParamValueCount, paramsBefore);

    const size_t objectsBefore = s.LiveObjectCount();
    EditOutcome outcome = EditOutcome::Open;
    {
        Offscreen* composite = setup & 8 ? nullptr : g_host->composites[(setup >> 5) & 3];
        EditSession session(plugin, composite, nullptr, std::nullopt);
        if (!session.Open(flags))
            Fail("the dialog did not open");
        Run run(in, session);
        run.Drive();
        run.Finish(setup & 16);
        outcome = session.Outcome();
    }

    if (Tracing()) {
        std::fprintf(stderr, "%8.3f %s\n", headless::Now(), outcome == EditOutcome::Ok ? "OK" : "Cancel");
        for (const DialogCall& c : s.DialogCalls())
            std::fprintf(stderr, "%8.3f   %s %d %g\n", c.time, ProcName(c.proc), c.index, c.value);
        std::fprintf(stderr, "%s", FormatSettings(plugin.SaveSettings(), ParamLines(s.ParamValues())).c_str());
    }
    if (outcome == EditOutcome::Ok) {
        CheckSettingsFile(plugin);
    } else {
        if (HandleBytes(s) != settingsBefore)
            Fail("Cancel left other settings than the host had before");
        if (std::memcmp(paramsBefore, s.ParamValues(), sizeof paramsBefore) != 0)
            Fail("Cancel left other animatable values than the host had before");
    }

    // The images the dialog made for the preview go with it.
    if (s.LiveObjectCount() != objectsBefore || s.PluginObjectCount() != 0)
        Fail("the dialog left host objects behind");

    // Nothing of the dialog may run once it is gone.
    const size_t calls = s.DialogCalls().size();
    const std::vector<uint8_t> settingsAfter = HandleBytes(s);
    double paramsAfter[kParamValueCount];
    std::copy(s.ParamValues(), s.ParamValues() + kParamValueCount, paramsAfter);
    RunCurrentEventLoop(kAfterClose);
    if (s.DialogCalls().size() != calls)
        Fail("the dialog called the host after it was destroyed");
    if (HandleBytes(s) != settingsAfter || std::memcmp(paramsAfter, s.ParamValues(), sizeof paramsAfter) != 0)
        Fail("the host's values changed after the dialog was destroyed");
    if (!s.Errors().empty()) {
        std::fprintf(stderr, "host error: %s\n", s.Errors().front().c_str());
        Fail("the plug-in misused the host's procedures");
    }
    plugin.TakeHostErrors();
    return 0;
}
