// The settings dialog as a host shows it: the built bundle loaded by path,
// selectors 5, 6 and 7 through the real host services, the window on the
// headless backend, and raw mouse and key input at the nib's controls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogHost.h"
#include "FractalSettings.h"
#include "HostSession.h"
#include "PluginBundle.h"
#include "platform/Carbon.h"
#include "platform/Buttons.h"
#include "platform/ColorPicker.h"
#include "platform/Headless.h"
#include "platform/TextControls.h"

namespace dialogtest {

using namespace epihost;

// Control IDs of the nib.
enum : SInt32 {
    kPane = 91, kCheckPreview = 92, kRefresh = 93, kZoomIn = 94, kZoomOut = 95,
    kTime = 100, kTimeArrows = 101, kSeed = 102, kContrast = 104, kContrastArrows = 105, kBrightness = 106,
    kOffsetX = 108, kOffsetY = 110, kFractalType = 112, kInvert = 113, kColor = 114, kComposite = 115,
    kOpacity = 116, kRotate = 118, kComplexity = 120, kMeshWidth = 122, kMeshHeight = 124, kRepeatX = 126,
    kRepeatY = 128, kRepeatTime = 130, kPerspective = 132, kPersAngle = 133, kPersAngleArrows = 134,
    kPersCenterX = 135, kPersCenterY = 137, kPersRotate = 139, kPersRotateArrows = 140, kNewSeed = 141,
};

constexpr UInt8 kReturn = 13;
constexpr UInt8 kEscape = 27;
constexpr UInt8 kTab = 9;
constexpr UInt8 kBackspace = 8;

// The pane of the nib.
constexpr int kPaneWidth = 480;
constexpr int kPaneHeight = 360;

class SettingsDialogTest : public ::testing::Test {
protected:
    HostSession session{SessionOptions{kOffscreenVersionCurrent, {}, 100, false}};
    PluginBundle bundle{FN_BUNDLE_DIR};
    DialogHost host{session, bundle};
    WindowRef window = nullptr;

    void SetUp() override
    {
        headless::Reset();
        FlushEventQueue(GetMainEventQueue());
        ASSERT_EQ(session.Call(bundle, EPISEL_INIT_FIXED_PARAM), 0);
        const double values[5] = {0, 100, 0, 0, 0};
        for (int i = 0; i < 5; ++i)
            session.SetParamValue(i, values[i]);
    }

    void TearDown() override
    {
        if (host.IsOpen())
            host.Close();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_TRUE(session.Errors().empty()) << session.Errors().front();
    }

    FRACTAL_SETTINGS Settings()
    {
        FRACTAL_SETTINGS s;
        std::memcpy(&s, session.Settings().Data(), sizeof s);
        return s;
    }
    void SetSettings(const FRACTAL_SETTINGS& s) { std::memcpy(session.Settings().Data(), &s, sizeof s); }

    // A composite image of w x h: a colour ramp whose alpha falls off to the
    // right, so flattening onto white shows.
    Offscreen& MakeComposite(int w, int h)
    {
        Offscreen& image = session.CreateOffscreen(w, h, 32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.Set(x, y, {uint16_t(x * 255 / (w > 1 ? w - 1 : 1)), uint16_t(y * 255 / (h > 1 ? h - 1 : 1)),
                                 uint16_t((x + y) & 255), uint16_t(255 - (x * 128 / (w > 1 ? w : 1)))});
        return image;
    }

    // Opens the dialog, shows its window and turns the loop so that a
    // composite image asked for at opening arrives.
    void Open(UInt32 flags = 0)
    {
        window = static_cast<WindowRef>(host.Open(flags));
        ASSERT_NE(window, nullptr);
        ShowWindow(window);
        SelectWindow(window);
        Turn();
    }

    void Turn(double seconds = 0.05) { RunCurrentEventLoop(seconds); }

    ControlRef Control(SInt32 id)
    {
        const ControlID cid = {FOUR_CHAR_CODE("NOVA"), id};
        ControlRef control = nullptr;
        GetControlByID(window, &cid, &control);
        return control;
    }
    Rect Bounds(SInt32 id)
    {
        Rect r = {0, 0, 0, 0};
        GetControlBounds(Control(id), &r);
        return r;
    }
    Point Centre(SInt32 id)
    {
        const Rect r = Bounds(id);
        return {SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    }
    // Where a little-arrows control's upper or lower arrow is.
    Point Arrow(SInt32 id, bool up)
    {
        const Rect r = Bounds(id);
        return {SInt16(up ? r.top + (r.bottom - r.top) / 4 : r.bottom - (r.bottom - r.top) / 4),
                SInt16((r.left + r.right) / 2)};
    }

    void Click(SInt32 id)
    {
        headless::Click(window, Centre(id));
        Turn();
    }
    void Click(Point where)
    {
        headless::Click(window, where);
        Turn();
    }
    void Key(UInt8 charCode)
    {
        headless::KeyDown(window, charCode);
        Turn();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            headless::KeyDown(window, UInt8(c));
        Turn();
    }
    // Clicks into the field and selects all of its text, as a user who
    // wants to replace it does.
    void Replace(SInt32 id, const std::string& text)
    {
        Click(id);
        headless::KeyDown(window, 'a', controlKey);
        Type(text);
    }

    // Presses popup id and releases on its item (1-based) once the menu is open.
    void Choose(SInt32 id, int item)
    {
        headless::MouseDown(window, Centre(id));
        headless::OnInputExhausted([item] {
            headless::OnInputExhausted(nullptr);
            WindowRef menu = nullptr;
            Point where = {0, 0};
            if (headless::MenuItemLocation(MenuItemIndex(item), &menu, &where)) {
                headless::MouseMove(menu, where);
                headless::MouseUp(menu, where);
            }
        });
        Turn();
    }

    // Clicks the colour swatch and answers the picker with these bytes, or
    // cancels it.
    void PickColour(int red, int green, int blue, bool ok = true)
    {
        headless::Click(window, Centre(kColor));
        headless::OnInputExhausted([=] {
            headless::OnInputExhausted(nullptr);
            WindowRef picker = GetColorPickerWindow();
            if (!picker)
                return;
            auto centre = [picker](SInt32 id) {
                const ControlID cid = {kColorPickerSignature, id};
                ControlRef control = nullptr;
                GetControlByID(picker, &cid, &control);
                Rect r = {0, 0, 0, 0};
                GetControlBounds(control, &r);
                return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
            };
            const int bytes[3] = {red, green, blue};
            const SInt32 fields[3] = {kColorPickerRedFieldID, kColorPickerGreenFieldID, kColorPickerBlueFieldID};
            for (int i = 0; i < 3; ++i) {
                headless::Click(picker, centre(fields[i]));
                headless::KeyDown(picker, 'a', controlKey);
                for (char c : std::to_string(bytes[i]))
                    headless::KeyDown(picker, UInt8(c));
            }
            headless::Click(picker, centre(ok ? kColorPickerOKButtonID : kColorPickerCancelButtonID));
        });
        Turn();
    }

    std::string Text(SInt32 id)
    {
        CFStringRef text = nullptr;
        if (GetControlData(Control(id), 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr) != noErr ||
            !text)
            return "<none>";
        char buffer[256] = {};
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(text);
        return buffer;
    }
    ControlRef Focus()
    {
        ControlRef focus = nullptr;
        GetKeyboardFocus(window, &focus);
        return focus;
    }

    std::vector<DialogCall> Calls(Proc proc) const
    {
        std::vector<DialogCall> out;
        for (const DialogCall& call : session.DialogCalls())
            if (call.proc == proc)
                out.push_back(call);
        return out;
    }
    size_t Count(Proc proc) const { return Calls(proc).size(); }
    void ClearCalls() { session.ClearDialogCalls(); }

    // 0xAARRGGBB in the window.
    UInt32 Pixel(int h, int v) { return headless::PixelAt(window, SInt16(h), SInt16(v)); }
    UInt32 PanePixel(int x, int y)
    {
        const Rect r = Bounds(kPane);
        return Pixel(r.left + x, r.top + y);
    }
    void SavePNG(const std::string& name)
    {
        headless::WritePNG(window, std::string(FN_BINARY_DIR) + "/" + name);
    }
};

}  // namespace dialogtest
