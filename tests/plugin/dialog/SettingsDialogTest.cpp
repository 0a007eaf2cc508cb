// The settings dialog opened by a host through EntryPoint, driven by raw
// input on the nib of the built bundle: what it shows, what it writes to the
// host and when, in live and deferred mode.
#include "SettingsDialogFixture.h"

#include <algorithm>
#include <utility>

using namespace dialogtest;

namespace {

// A record with a distinct value in every field.
FRACTAL_SETTINGS DistinctSettings()
{
    FRACTAL_SETTINGS s = kFractalSettingsDefaults;
    s.nFractalType = 3;
    s.nInvert = 1;
    s.dComplexity = 7.5;
    s.dMeshWidth = 64.5;
    s.dMeshHeight = 33.0;
    s.nRepeatX = 8;
    s.nRepeatY = 4;
    s.nRepeatTime = 27;
    s.dRotate = -12.5;
    s.nRandomSeed = 4321;
    s.uColor = 0x00FF8040;
    s.nComposite = 12;
    s.nOpacity = 55;
    s.nPerspective = 1;
    s.nPersAngle = 170;
    s.dPersCenterX = -250.5;
    s.dPersCenterY = 12.0;
    s.dPersRotate = 359.5;
    return s;
}

std::string MenuItemText(ControlRef popup, int item)
{
    MenuRef menu = GetControlPopupMenuHandle(popup);
    CFStringRef text = nullptr;
    if (!menu || CopyMenuItemTextAsCFString(menu, MenuItemIndex(item), &text) != noErr || !text)
        return "<none>";
    char buffer[128] = {};
    CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
    CFRelease(text);
    return buffer;
}

}  // namespace

TEST_F(SettingsDialogTest, OpensShowingTheHostsValues)
{
    SetSettings(DistinctSettings());
    const double values[5] = {137.26, 250, -40, 1234.5, -50000};
    for (int i = 0; i < 5; ++i)
        session.SetParamValue(i, values[i]);
    Open();

    struct Shown {
        SInt32 id;
        const char* text;
    };
    // Floating-point fields show one decimal; integers as they are.
    const Shown shown[] = {
        {kTime, "137.3"},      {kSeed, "4321"},        {kContrast, "250"},      {kBrightness, "-40"},
        {kOffsetX, "1234.5"},  {kOffsetY, "-50000.0"}, {kOpacity, "55"},        {kRotate, "-12.5"},
        {kComplexity, "7.5"},  {kMeshWidth, "64.5"},   {kMeshHeight, "33.0"},   {kRepeatX, "8"},
        {kRepeatY, "4"},       {kRepeatTime, "27"},    {kPersAngle, "170"},     {kPersCenterX, "-250.5"},
        {kPersCenterY, "12.0"}, {kPersRotate, "359.5"},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(Text(s.id), s.text) << "control " << s.id;

    EXPECT_EQ(GetControl32BitValue(Control(kFractalType)), 3);
    EXPECT_EQ(MenuItemText(Control(kFractalType), 3), "Ring");
    EXPECT_EQ(MenuItemText(Control(kFractalType), 4), "Annual Ring");
    EXPECT_EQ(GetControl32BitValue(Control(kComposite)), 12);
    EXPECT_EQ(MenuItemText(Control(kComposite), 12), "Screen");
    EXPECT_EQ(GetControl32BitValue(Control(kInvert)), 1);
    EXPECT_EQ(GetControl32BitValue(Control(kPerspective)), 1);
    // Opening reads and writes nothing on the host.
    EXPECT_EQ(Count(Proc::SetValue) + Count(Proc::SettingsChanged), 0u);
}

TEST_F(SettingsDialogTest, AValueOutsideTheUnsignedRangeIsHeldWhenShown)
{
    struct Case {
        double contrast, brightness;
        const char *contrastText, *brightnessText;
    };
    // Contrast is held to 0..4294967295 and truncated, brightness truncated
    // toward zero.
    for (const Case c : {Case{99.9, -0.5, "99", "0"}, Case{-5, 7.9, "0", "7"}}) {
        session.SetParamValue(1, c.contrast);
        session.SetParamValue(2, c.brightness);
        Open();
        EXPECT_EQ(Text(kContrast), c.contrastText);
        EXPECT_EQ(Text(kBrightness), c.brightnessText);
        host.Close();
    }
}

TEST_F(SettingsDialogTest, ReadOnlyAnimatableValuesAreDisabledAndNeverSent)
{
    session.ShowPreview() = 1;
    session.SetParamValue(1, 321);
    Open(EPIDIALOG_PARAMS_READ_ONLY);
    for (SInt32 id : {kTime, kContrast, kBrightness, kOffsetX, kOffsetY}) {
        EXPECT_FALSE(IsControlEnabled(Control(id))) << id;
        // Greyed: the field's text colour is the theme's inactive one.
        ControlFontStyleRec style = {};
        GetControlData(Control(id), 0, kControlFontStyleTag, sizeof style, &style, nullptr);
        RGBColor inactive = {};
        GetThemeTextColor(kThemeTextColorDialogInactive, 32, true, &inactive);
        EXPECT_TRUE(style.flags & kControlUseForeColorMask) << id;
        EXPECT_EQ(style.foreColor.red, inactive.red) << id;
        // They keep the nib's text: the host's value is not loaded.
        EXPECT_NE(Text(id), "321") << id;
    }
    EXPECT_TRUE(IsControlEnabled(Control(kContrastArrows)));
    for (SInt32 id : {kCheckPreview, kRefresh, kZoomIn, kZoomOut})
        EXPECT_FALSE(IsControlEnabled(Control(id))) << id;
    EXPECT_TRUE(IsControlEnabled(Control(kOpacity)));
    const SInt32 checkWithPreviewOn = GetControl32BitValue(Control(kCheckPreview));
    host.Close();

    // The check box does not follow the host's preview state.
    session.ShowPreview() = 0;
    Open(EPIDIALOG_PARAMS_READ_ONLY);
    EXPECT_EQ(GetControl32BitValue(Control(kCheckPreview)), checkWithPreviewOn);
    host.Close();
}

TEST_F(SettingsDialogTest, PreviewOffShowsGreyAndAsksForNoImage)
{
    host.SetCompositeImage(&MakeComposite(64, 48));
    session.ShowPreview() = 0;
    Open();
    EXPECT_EQ(GetControl32BitValue(Control(kCheckPreview)), 0);
    for (SInt32 id : {kRefresh, kZoomIn, kZoomOut})
        EXPECT_FALSE(IsControlEnabled(Control(id))) << id;
    EXPECT_EQ(Count(Proc::RequestComposite), 0u);
    // The zoom buttons are disabled: a click zooms nothing.
    Click(kZoomIn);
    Click(kZoomOut);
    EXPECT_EQ(Count(Proc::DrawToPort), 0u);
    // Grey inside a one-pixel black frame.
    EXPECT_EQ(PanePixel(0, 0), 0xFF000000u);
    EXPECT_EQ(PanePixel(kPaneWidth - 1, kPaneHeight - 1), 0xFF000000u);
    EXPECT_EQ(PanePixel(1, 1), 0xFFA0A0A0u);
    EXPECT_EQ(PanePixel(kPaneWidth / 2, kPaneHeight / 2), 0xFFA0A0A0u);

    // Ticking it asks for the image, and the host keeps the new state.
    Click(kCheckPreview);
    EXPECT_EQ(session.ShowPreview(), 1);
    for (SInt32 id : {kRefresh, kZoomIn, kZoomOut})
        EXPECT_TRUE(IsControlEnabled(Control(id))) << id;
    ASSERT_EQ(Count(Proc::RequestComposite), 1u);
    EXPECT_EQ(Calls(Proc::RequestComposite)[0].flag, 1);
    EXPECT_GE(Count(Proc::DrawToPort), 1u);
    EXPECT_NE(PanePixel(kPaneWidth / 2, kPaneHeight / 2), 0xFFA0A0A0u);

    // Clearing it goes back to grey at once, without asking the host.
    ClearCalls();
    Click(kCheckPreview);
    EXPECT_EQ(session.ShowPreview(), 0);
    EXPECT_EQ(Count(Proc::RequestComposite), 0u);
    EXPECT_EQ(PanePixel(kPaneWidth / 2, kPaneHeight / 2), 0xFFA0A0A0u);
}

TEST_F(SettingsDialogTest, PerspectiveGroupFollowsItsCheckBox)
{
    FRACTAL_SETTINGS s = DistinctSettings();
    s.nPerspective = 0;
    SetSettings(s);
    Open();
    const SInt32 group[] = {kPersAngle, kPersAngle + 1, kPersCenterX, kPersCenterX + 1,
                            kPersCenterY, kPersCenterY + 1, kPersRotate, kPersRotate + 1};
    for (SInt32 id : group)
        EXPECT_FALSE(IsControlEnabled(Control(id))) << id;
    // Disabled, yet showing the record's values.
    EXPECT_EQ(Text(kPersAngle), "170");
    EXPECT_EQ(Text(kPersCenterX), "-250.5");

    Click(kPerspective);
    EXPECT_EQ(Settings().nPerspective, 1);
    EXPECT_EQ(Count(Proc::SettingsChanged), 1u);
    for (SInt32 id : group)
        EXPECT_TRUE(IsControlEnabled(Control(id))) << id;

    Click(kPerspective);
    EXPECT_EQ(Settings().nPerspective, 0);
    for (SInt32 id : group)
        EXPECT_FALSE(IsControlEnabled(Control(id))) << id;
}

TEST_F(SettingsDialogTest, APureRedColourShowsAPureRedSwatch)
{
    FRACTAL_SETTINGS s = kFractalSettingsDefaults;
    s.uColor = 0x000000FF;
    SetSettings(s);
    Open();
    const Point c = Centre(kColor);
    EXPECT_EQ(Pixel(c.h, c.v), 0xFFFF0000u);
    SavePNG("dialog_red_swatch.png");
}

TEST_F(SettingsDialogTest, FieldsKeepToTheirCharacterLimits)
{
    struct Case {
        SInt32 id;
        const char* typed;
        const char* shown;
    };
    // Rotation takes 5 characters, contrast 4, opacity 3; the seed has no
    // limit at all (its range is checked only when it is read).
    const Case cases[] = {
        {kRotate, "123456", "12345"},
        {kContrast, "98765", "9876"},
        {kOpacity, "1234", "123"},
        {kTime, "12345678", "123456"},
        {kSeed, "123456789", "123456789"},
    };
    Open(EPIDIALOG_APPLY_ON_OK);
    for (const Case& c : cases) {
        Replace(c.id, c.typed);
        EXPECT_EQ(Text(c.id), c.shown) << c.id;
    }
}

TEST_F(SettingsDialogTest, LiveReturnSendsTheValueAndMovesTheFocusOn)
{
    host.SetCompositeImage(&MakeComposite(64, 48));
    Open();
    ClearCalls();
    Replace(kContrast, "250");
    // The preview follows the typing, before anything is confirmed.
    EXPECT_GE(Count(Proc::DrawToPort), 3u);
    EXPECT_EQ(Count(Proc::SetValue), 0u);
    Key(kReturn);
    // Return sends it, and so does leaving the field as the focus moves on:
    // an animatable value goes to the host on every confirmation.
    const std::vector<DialogCall> sent = Calls(Proc::SetValue);
    ASSERT_EQ(sent.size(), 2u);
    for (const DialogCall& call : sent) {
        EXPECT_EQ(call.index, 1);
        EXPECT_EQ(call.value, 250.0);
    }
    EXPECT_EQ(session.ParamValue(1), 250.0);
    // The next field in the window's focus order.
    EXPECT_EQ(Focus(), Control(kBrightness));
    EXPECT_EQ(Count(Proc::SettingsChanged), 0u);
}

TEST_F(SettingsDialogTest, EachAnimatableFieldSendsItsOwnIndex)
{
    struct Case {
        SInt32 id;
        const char* typed;
        SInt32 index;
        double value;
    };
    const Case cases[] = {
        {kTime, "12.5", 0, 12.5},
        {kBrightness, "-20", 2, -20.0},
        {kOffsetX, "-300", 3, -300.0},
        {kOffsetY, "75.5", 4, 75.5},
    };
    Open();
    for (const Case& c : cases) {
        Replace(c.id, c.typed);
        ClearCalls();
        Key(kReturn);
        const std::vector<DialogCall> sent = Calls(Proc::SetValue);
        ASSERT_FALSE(sent.empty()) << c.id;
        EXPECT_EQ(sent[0].index, c.index) << c.id;
        EXPECT_EQ(sent[0].value, c.value) << c.id;
        EXPECT_EQ(session.ParamValue(c.index), c.value) << c.id;
    }
}

TEST_F(SettingsDialogTest, ArrowsStepTheFieldAndThePreviewFollows)
{
    host.SetCompositeImage(&MakeComposite(64, 48));
    Open();
    ClearCalls();
    Click(Arrow(kContrastArrows, true));
    EXPECT_EQ(Text(kContrast), "101");
    EXPECT_GE(Count(Proc::DrawToPort), 1u);
    // Stepping is typing: nothing goes to the host until it is confirmed.
    EXPECT_EQ(Count(Proc::SetValue), 0u);
    EXPECT_EQ(Focus(), Control(kContrast));
    Key(kReturn);
    ASSERT_GE(Count(Proc::SetValue), 1u);
    EXPECT_EQ(Calls(Proc::SetValue)[0].value, 101.0);
}

TEST_F(SettingsDialogTest, MenusWriteAtOnceInBothModes)
{
    for (UInt32 flags : {0u, UInt32(EPIDIALOG_APPLY_ON_OK)}) {
        host.SetCompositeImage(&MakeComposite(64, 48));
        Open(flags);
        ClearCalls();
        Choose(kComposite, 11);
        EXPECT_EQ(Settings().nComposite, 11) << flags;
        EXPECT_EQ(Count(Proc::SettingsChanged), 1u) << flags;
        EXPECT_GE(Count(Proc::DrawToPort), 1u) << flags;
        Choose(kFractalType, 4);
        EXPECT_EQ(Settings().nFractalType, 4) << flags;
        EXPECT_EQ(GetControl32BitValue(Control(kFractalType)), 4) << flags;
        EXPECT_EQ(Count(Proc::SettingsChanged), 2u) << flags;
        host.Close();
        SetSettings(kFractalSettingsDefaults);
    }
}

TEST_F(SettingsDialogTest, AChosenColourIsStoredAndShown)
{
    host.SetCompositeImage(&MakeComposite(64, 48));
    Open();
    ClearCalls();
    PickColour(0, 128, 255);
    // 0x00BBGGRR: blue 0xFF, green 0x80, red 0.
    EXPECT_EQ(Settings().uColor, 0x00FF8000u);
    EXPECT_EQ(Count(Proc::SettingsChanged), 1u);
    EXPECT_GE(Count(Proc::DrawToPort), 1u);
    const Point c = Centre(kColor);
    EXPECT_EQ(Pixel(c.h, c.v), 0xFF0080FFu);

    ClearCalls();
    PickColour(255, 0, 0, false);
    EXPECT_EQ(Settings().uColor, 0x00FF8000u);
    EXPECT_EQ(Count(Proc::SettingsChanged), 0u);
}

TEST_F(SettingsDialogTest, LiveSettingFieldsStoreWhenConfirmed)
{
    Open();
    struct Case {
        SInt32 id;
        const char* typed;
        UInt8 confirm;  // Return, or 0 to leave the field by clicking another
    };
    const Case cases[] = {{kRotate, "33.5", kReturn}, {kRepeatX, "7", 0}, {kMeshHeight, "250", kTab}};
    for (const Case& c : cases) {
        ClearCalls();
        Replace(c.id, c.typed);
        if (c.confirm)
            Key(c.confirm);
        else
            Click(kOpacity);
        EXPECT_EQ(Count(Proc::SettingsChanged), 1u) << c.id;
    }
    EXPECT_EQ(double(Settings().dRotate), 33.5);
    EXPECT_EQ(Settings().nRepeatX, 7);
    EXPECT_EQ(double(Settings().dMeshHeight), 250.0);
    EXPECT_EQ(Text(kMeshHeight), "250.0");
}

TEST_F(SettingsDialogTest, LiveLeavingAnUnchangedFieldSendsNothing)
{
    Open();
    Click(kComplexity);
    ClearCalls();
    Click(kRotate);
    EXPECT_EQ(Count(Proc::SettingsChanged), 0u);
    EXPECT_EQ(Focus(), Control(kRotate));
}

TEST_F(SettingsDialogTest, LiveEscapeRestoresTheHostsValue)
{
    host.SetCompositeImage(&MakeComposite(64, 48));
    Open();
    Replace(kOpacity, "55");
    EXPECT_EQ(Text(kOpacity), "55");
    const UInt32 typedPixel = PanePixel(kPaneWidth / 2, kPaneHeight / 2);
    ClearCalls();
    Key(kEscape);
    EXPECT_EQ(Text(kOpacity), "100");
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_EQ(Settings().nOpacity, 100);
    EXPECT_EQ(Count(Proc::SettingsChanged), 0u);
    // The preview shows the restored value again, not the one thrown away.
    EXPECT_NE(PanePixel(kPaneWidth / 2, kPaneHeight / 2), typedPixel);

    // An animatable field takes the host's current value.
    session.SetParamValue(2, -17.9);
    Replace(kBrightness, "50");
    Key(kEscape);
    EXPECT_EQ(Text(kBrightness), "-17");
    ASSERT_GE(Count(Proc::GetValue), 1u);
    EXPECT_EQ(Calls(Proc::GetValue)[0].index, 2);
}

TEST_F(SettingsDialogTest, LiveOutOfRangeEntryIsCorrectedAndNotStored)
{
    Open();
    Replace(kRepeatY, "0");
    Key(kReturn);
    EXPECT_EQ(headless::Beeps(), 1);
    EXPECT_EQ(Text(kRepeatY), "1");
    EXPECT_EQ(Settings().nRepeatY, 10);
    EXPECT_EQ(Count(Proc::SettingsChanged), 0u);
    // Confirming the corrected value stores it.
    Key(kReturn);
    EXPECT_EQ(Settings().nRepeatY, 1);
}

TEST_F(SettingsDialogTest, DeferredModeWritesFieldsOnlyOnOK)
{
    Open(EPIDIALOG_APPLY_ON_OK);
    // The dialog takes the keyboard focus, on its first field.
    EXPECT_EQ(GetUserFocusWindow(), window);
    EXPECT_EQ(Focus(), Control(kTime));

    Replace(kContrast, "300");
    Key(kReturn);
    Replace(kRotate, "45");
    Key(kEscape);
    Click(kOpacity);
    EXPECT_EQ(Count(Proc::SetValue) + Count(Proc::SettingsChanged), 0u);
    // Leaving the field normalised it; nothing more.
    EXPECT_EQ(Text(kRotate), "45.0");

    // The check boxes and the like write at once in both modes.
    Click(kInvert);
    EXPECT_EQ(Settings().nInvert, 1);
    EXPECT_EQ(Count(Proc::SettingsChanged), 1u);

    ClearCalls();
    EXPECT_EQ(host.Notify(EPINOTIFY_OK), 1);
    const std::vector<DialogCall> sent = Calls(Proc::SetValue);
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sent[i].index, i);
    EXPECT_EQ(sent[1].value, 300.0);
    EXPECT_EQ(double(Settings().dRotate), 45.0);
    EXPECT_EQ(Count(Proc::SettingsChanged), 1u);
}

TEST_F(SettingsDialogTest, DeferredOKStopsAtTheFirstBadField)
{
    Open(EPIDIALOG_APPLY_ON_OK);
    Replace(kSeed, "77");
    Replace(kOpacity, "50");
    Replace(kRotate, "12.5");
    Replace(kComplexity, "4");
    Replace(kMeshHeight, "20");
    // Still being edited: leaving the field would have corrected it.
    Replace(kMeshWidth, "0");
    ClearCalls();
    EXPECT_EQ(host.Notify(EPINOTIFY_OK), 0);
    const FRACTAL_SETTINGS s = Settings();
    EXPECT_EQ(s.nRandomSeed, 77);
    EXPECT_EQ(s.nOpacity, 50);
    EXPECT_EQ(double(s.dRotate), 12.5);
    EXPECT_EQ(double(s.dComplexity), 4.0);
    EXPECT_EQ(double(s.dMeshWidth), 100.0);
    EXPECT_EQ(double(s.dMeshHeight), 100.0);  // after the bad one: not reached
    EXPECT_EQ(Text(kMeshWidth), "1.0");
    EXPECT_EQ(headless::Beeps(), 1);
    EXPECT_EQ(Count(Proc::SettingsChanged) + Count(Proc::SetValue), 0u);

    // The dialog stays; the corrected value goes in on the next OK.
    EXPECT_EQ(host.Notify(EPINOTIFY_OK), 1);
    EXPECT_EQ(double(Settings().dMeshWidth), 1.0);
    EXPECT_EQ(double(Settings().dMeshHeight), 20.0);
}

TEST_F(SettingsDialogTest, OKAnswersByMode)
{
    struct Case {
        UInt32 flags;
        SInt32 result;
        size_t setValues, settingsChanged;
    };
    // Live: everything went already, OK stores nothing. Deferred read-only:
    // the settings, never the animatable values.
    for (const Case c : {Case{0, 0, 0, 0}, Case{EPIDIALOG_APPLY_ON_OK | EPIDIALOG_PARAMS_READ_ONLY, 1, 0, 1},
                         Case{EPIDIALOG_APPLY_ON_OK, 1, 5, 1}}) {
        Open(c.flags);
        ClearCalls();
        EXPECT_EQ(host.Notify(EPINOTIFY_OK), c.result) << c.flags;
        EXPECT_EQ(Count(Proc::SetValue), c.setValues) << c.flags;
        EXPECT_EQ(Count(Proc::SettingsChanged), c.settingsChanged) << c.flags;
        host.Close();
    }
}

TEST_F(SettingsDialogTest, NewSeedFollowsTheTickCountAndNeverReaches9999)
{
    // seed = ((ticks * 1103515245 + 12345) mod 2^32 >> 16) mod 9999: ticks
    // whose upper half is 9998 and 9999 give the two ends of the range.
    auto raw = [](UInt32 ticks) { return (ticks * 1103515245u + 12345u) >> 16; };
    std::vector<UInt32> ticks;
    for (UInt32 wanted : {9998u, 9999u, 19997u, 65535u}) {
        UInt32 t = 60;
        while (raw(t) != wanted)
            ++t;
        ticks.push_back(t);
    }
    std::sort(ticks.begin(), ticks.end());
    Open();
    for (UInt32 t : ticks) {
        ClearCalls();
        // Half a tick in, so the clock reads exactly t ticks at the click.
        headless::Click(window, Centre(kNewSeed), 0, (t + 0.5) / 60.0);
        RunCurrentEventLoop((t + 0.5) / 60.0 + 0.05 - headless::Now());
        const SInt32 expected = SInt32(raw(t) % 9999);
        EXPECT_EQ(Settings().nRandomSeed, expected) << t;
        EXPECT_EQ(Text(kSeed), std::to_string(expected)) << t;
        EXPECT_LT(Settings().nRandomSeed, 9999);
        EXPECT_EQ(Count(Proc::SettingsChanged), 1u);
    }
}

TEST_F(SettingsDialogTest, ARefusedCompositeRequestIsRetriedOnce)
{
    struct Case {
        int refusals;
        std::vector<std::pair<SInt32, SInt32>> requests;  // flag, result
        bool delivered;
    };
    const Case cases[] = {
        {0, {{1, 1}}, true},
        {1, {{1, 0}, {0, 1}}, true},
        {2, {{1, 0}, {0, 0}}, false},
    };
    host.SetCompositeImage(&MakeComposite(80, 60));
    for (const Case& c : cases) {
        host.RefuseRequests(c.refusals);
        ClearCalls();
        Open();
        const std::vector<DialogCall> asked = Calls(Proc::RequestComposite);
        ASSERT_EQ(asked.size(), c.requests.size()) << c.refusals;
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].flag, c.requests[i].first) << c.refusals;
            EXPECT_EQ(asked[i].result, c.requests[i].second) << c.refusals;
        }
        EXPECT_EQ(Count(Proc::DrawToPort) > 0, c.delivered) << c.refusals;
        EXPECT_EQ(PanePixel(kPaneWidth / 2, kPaneHeight / 2) == 0xFFA0A0A0u, !c.delivered) << c.refusals;
        if (!c.delivered) {
            // The refresh button asks again.
            Click(kRefresh);
            EXPECT_GT(Count(Proc::DrawToPort), 0u);
        }
        host.Close();
    }
}

TEST_F(SettingsDialogTest, AnUpdateFromTheHostReloadsTheControls)
{
    Offscreen& image = MakeComposite(80, 60);
    host.SetCompositeImage(&image);
    Open();
    FRACTAL_SETTINGS s = Settings();
    s.nOpacity = 42;
    s.nFractalType = 2;
    SetSettings(s);
    session.SetParamValue(1, 300);

    ClearCalls();
    host.Notify(EPINOTIFY_UPDATE);
    Turn();
    EXPECT_EQ(Text(kOpacity), "42");
    EXPECT_EQ(Text(kContrast), "300");
    EXPECT_EQ(GetControl32BitValue(Control(kFractalType)), 2);
    // Loading the controls writes nothing back.
    EXPECT_EQ(Count(Proc::SettingsChanged) + Count(Proc::SetValue), 0u);
    EXPECT_EQ(Count(Proc::RequestComposite), 1u);

    // Without an image to offer, the pane renders again from what it has.
    host.SetCompositeImage(nullptr);
    ClearCalls();
    host.Notify(EPINOTIFY_UPDATE);
    EXPECT_EQ(Count(Proc::RequestComposite), 0u);
    EXPECT_EQ(Count(Proc::DrawToPort), 1u);
}
