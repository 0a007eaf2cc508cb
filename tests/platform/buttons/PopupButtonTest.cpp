/*
 * Drives a popup button through its menu with queued mouse and key input, and checks the value,
 * the hits and the commands that result. The fixture builds a popup with four items at value 1 and
 * listens for control hits and window commands, noting the control's value at each.
 * PressPopupAndThen presses the button and runs a test's callback while the menu is showing; the
 * callback queues what the user does next. After it returns, the tests compare the value and the
 * two lists. Other tests cover replacing the menu, a popup with no menu, and the text drawn in the
 * box.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeadlessInput.h"
#include "platform/TextControls.h"
#include "PlatformWindowTest.h"

namespace {

constexpr MenuCommand kPopupCommand = FOUR_CHAR_CODE("frac");

class PopupButtonTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(260, 160);
        Rect bounds = {20, 20, 42, 180};
        ASSERT_EQ(noErr, CreatePopupButtonControl(m_window, &bounds, nullptr, 128, false, 0, 0, 0, &m_popup));
        // The control made this menu and keeps owning it, so the fixture does not release it.
        MenuRef menu = GetControlPopupMenuHandle(m_popup);
        ASSERT_NE(nullptr, menu);
        for (const char* text : {"Cloud", "Turbulence", "Ring", "Annual ring"}) {
            CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
            AppendMenuItemTextWithCFString(menu, s, kMenuItemAttrIgnoreMeta, 0, nullptr);
            CFRelease(s);
        }
        // The maximum goes up to the item count first, so that item numbers 1 to 4 are within the
        // range a value may take.
        SetControl32BitMaximum(m_popup, CountMenuItems(menu));
        SetControl32BitValue(m_popup, 1);
        SetControlCommandID(m_popup, kPopupCommand);
        Listen(GetWindowEventTarget(m_window), {{kEventClassCommand, kEventCommandProcess}}, CountCommand, this);
        Listen(GetControlEventTarget(m_popup), {{kEventClassControl, kEventControlHit}}, NoteHit, this);
    }

    // Reads the value from the control named in the command, not from m_popup, so another popup
    // sending the same command ID is recorded too. The record starts zeroed, so a command that
    // cannot be read does not match the ID.
    static OSStatus CountCommand(EventHandlerCallRef, EventRef event, void* data)
    {
        HICommandExtended command{};
        GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr, &command);
        if (command.commandID == kPopupCommand)
            static_cast<PopupButtonTest*>(data)->m_commands.push_back(GetControl32BitValue(command.source.control));
        return noErr;
    }

    // Records the value the control already has when the hit arrives.
    static OSStatus NoteHit(EventHandlerCallRef, EventRef, void* data)
    {
        auto* self = static_cast<PopupButtonTest*>(data);
        self->m_hits.push_back(GetControl32BitValue(self->m_popup));
        // Declining lets the hit go on to the command. Answering it with noErr would keep the
        // command from being sent.
        return eventNotHandledErr;
    }

    // Presses the popup; once its menu shows, `act` queues what the user does.
    void PressPopupAndThen(std::function<void()> act)
    {
        // Fails the test if the menu did not show. The first callback queues the press and runs
        // the event loop, in which the popup opens its menu and `act` gets its turn.
        EXPECT_TRUE(input::WhenShown(
            false,
            [&] {
                headless::MouseDown(m_window, CentreOf(m_popup));
                RunCurrentEventLoop(0);
            },
            act));
    }

    WindowRef m_window = nullptr;
    ControlRef m_popup = nullptr;
    std::vector<SInt32> m_commands;  // the control's value at each command
    std::vector<SInt32> m_hits;      // the control's value at each hit
};

}  // namespace

// NoteHit records the value at the time of the hit, so a 3 in m_hits shows the value changed
// before the hit was sent, and not after it.
TEST_F(PopupButtonTest, ChoosingItemThreeSetsValueThreeAndSendsOneCommand)
{
    PressPopupAndThen([&] {
        EXPECT_EQ(kControlMenuPart, GetControlHilite(m_popup)) << "pressed while its menu is open";
        EXPECT_TRUE(headless::WriteScreenPNG(PicturePath("popup-open.png")));
        input::ChooseMenuItem(3);
    });
    EXPECT_EQ(3, GetControl32BitValue(m_popup));
    EXPECT_EQ((std::vector<SInt32>{3}), m_hits) << "one hit, after the value was taken";
    EXPECT_EQ((std::vector<SInt32>{3}), m_commands) << "exactly one command";
    EXPECT_EQ(kControlNoPart, GetControlHilite(m_popup));
    EXPECT_TRUE(headless::WritePNG(m_window, PicturePath("popup-chosen.png")));
}

TEST_F(PopupButtonTest, NoChoiceLeavesTheValueAndSendsNothing)
{
    MenuRef menu = GetControlPopupMenuHandle(m_popup);
    DisableMenuItem(menu, 4);
    // Starts from 2 and not from the fixture's 1, so a value that was reset would show up as well
    // as one that was chosen.
    SetControl32BitValue(m_popup, 2);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"released on a disabled item", [] { input::ChooseMenuItem(4); }},
        {"released far off", [this] { headless::MouseUp(m_window, Point{150, 250}); }},
        {"clicked, then a click beside the menu",
         [this] {
             headless::MouseUp(m_window, CentreOf(m_popup));
             headless::Click(m_window, Point{150, 250});
         }},
        {"clicked, then Escape",
         [this] {
             headless::MouseUp(m_window, CentreOf(m_popup));
             headless::KeyDown(m_window, kEscapeCharCode);
         }},
        {"clicked, and nothing more", [this] { headless::MouseUp(m_window, CentreOf(m_popup)); }},
    };
    for (const Case& c : cases) {
        PressPopupAndThen(c.act);
        EXPECT_EQ(2, GetControl32BitValue(m_popup)) << c.what;
    }
    // Checked once for all the cases. Neither list is cleared between them, so a stray hit or
    // command from one of them would still be here.
    EXPECT_TRUE(m_hits.empty());
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(PopupButtonTest, AClickOnThePopupLeavesItsMenuOpenForTheNextPress)
{
    bool stayedOpen = false;
    PressPopupAndThen([&] {
        headless::MouseUp(m_window, CentreOf(m_popup));
        // Once the button is up the menu is still there; the user then
        // clicks an item as on any open menu.
        headless::OnInputExhausted([&] {
            WindowRef menuWindow = nullptr;
            Point at = {0, 0};
            // The callback can run again each time the queue empties. The flag makes it queue the
            // click once, and it also waits until item 4 has a place on the screen.
            if (stayedOpen || !headless::MenuItemLocation(4, &menuWindow, &at))
                return;
            stayedOpen = true;
            EXPECT_FALSE(StillDown());
            headless::MouseMove(menuWindow, at);
            headless::Click(menuWindow, at);
        });
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(4, GetControl32BitValue(m_popup));
    EXPECT_EQ((std::vector<SInt32>{4}), m_hits);
    EXPECT_EQ((std::vector<SInt32>{4}), m_commands);
    // Item 1 no longer has a place on the screen, so the choice closed the menu.
    EXPECT_FALSE(headless::MenuItemLocation(1, nullptr, nullptr));
}

TEST_F(PopupButtonTest, AMenuLeftOpenIsChosenFromWithTheKeys)
{
    // With item 2 disabled, the highlight can rest on items 1, 3 and 4 only.
    DisableMenuItem(GetControlPopupMenuHandle(m_popup), 2);
    struct Case {
        const char* what;
        std::vector<UInt8> keys;
        SInt32 value;  // starting from 1
        size_t commands;
    };
    const UInt8 down = kDownArrowCharCode, up = kUpArrowCharCode;
    // Nothing is highlighted at first. Five Downs go 1, 3, 4 and then stay on 4; two Ups go 4,
    // then 3. The command count tells apart the cases that end on value 1: choosing item 1 again
    // still sends a command, while Return with no highlight or Escape sends none.
    const Case cases[] = {
        {"Down to the first item, Return", {down, kReturnCharCode}, 1, 1},
        {"Down twice skips the disabled item, Enter", {down, down, kEnterCharCode}, 3, 1},
        {"Down past the end stays on the last", {down, down, down, down, down, kReturnCharCode}, 4, 1},
        {"Up from nothing is the last, Up again", {up, up, kReturnCharCode}, 3, 1},
        {"Return with nothing highlighted", {kReturnCharCode}, 1, 0},
        {"Down, then Escape", {down, kEscapeCharCode}, 1, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from value 1 with no commands recorded, whatever the case before it
        // chose.
        SetControl32BitValue(m_popup, 1);
        m_commands.clear();
        PressPopupAndThen([&] {
            headless::MouseUp(m_window, CentreOf(m_popup));
            for (UInt8 key : c.keys)
                headless::KeyDown(m_window, key);
        });
        EXPECT_EQ(c.value, GetControl32BitValue(m_popup)) << c.what;
        EXPECT_EQ(c.commands, m_commands.size()) << c.what;
    }
}

TEST_F(PopupButtonTest, RightAndLeftGoIntoASubmenuAndBackOut)
{
    MenuRef sub = nullptr;
    ASSERT_EQ(noErr, CreateNewMenu(200, 0, &sub));
    AppendMenuItemTextWithCFString(sub, CFSTR("Add (pin)"), 0, 0, nullptr);
    ASSERT_EQ(noErr, SetMenuItemHierarchicalMenu(GetControlPopupMenuHandle(m_popup), 3, sub));
    // Gives up the test's own reference. The item the submenu is attached to has to keep it alive
    // for the cases below.
    ReleaseMenu(sub);
    const UInt8 down = kDownArrowCharCode;
    struct Case {
        const char* what;
        std::vector<UInt8> keys;
        SInt32 value;
    };
    // Three Downs reach item 3, and Right enters its submenu. Return there leaves the popup at 1
    // and sends no popup command. In the second case Left comes back to item 3, Down moves to 4,
    // and Return chooses it.
    const Case cases[] = {
        // Item 3 opens its submenu; Right highlights the submenu's item,
        // which is no value of the popup's own.
        {"into the submenu", {down, down, down, kRightArrowCharCode, kReturnCharCode}, 1},
        {"in and out again", {down, down, down, kRightArrowCharCode, kLeftArrowCharCode, down, kReturnCharCode}, 4},
    };
    for (const Case& c : cases) {
        SetControl32BitValue(m_popup, 1);
        m_commands.clear();
        bool submenuSeen = false;
        PressPopupAndThen([&] {
            headless::MouseUp(m_window, CentreOf(m_popup));
            // Queues all keys but the last, which waits until the menus have been looked at.
            // Writing i + 1 < size also avoids wrapping below zero for an empty list.
            for (size_t i = 0; i + 1 < c.keys.size(); ++i)
                headless::KeyDown(m_window, c.keys[i]);
            // Before the last key: the submenu is open exactly when the
            // keys went into it and stayed.
            headless::OnInputExhausted([&] {
                // Takes itself off first, so the last key is queued only once.
                headless::OnInputExhausted(nullptr);
                WindowRef menuWindow = nullptr;
                // The submenu has one item and the popup's menu has four. Finding item 1 but no
                // item 4 therefore means the menu being asked about is the submenu.
                submenuSeen = headless::MenuItemLocation(1, &menuWindow, nullptr) &&
                              !headless::MenuItemLocation(4, nullptr, nullptr);
                headless::KeyDown(m_window, c.keys.back());
            });
        });
        // Value 1 marks the case that stayed in the submenu, so the same column also gives the
        // expected submenu state and the number of commands.
        EXPECT_EQ(c.value == 1, submenuSeen) << c.what;
        EXPECT_EQ(c.value, GetControl32BitValue(m_popup)) << c.what;
        EXPECT_EQ(c.value == 1 ? 0u : 1u, m_commands.size()) << c.what;
    }
}

TEST_F(PopupButtonTest, TheMenuIsTheControlsOwnAndCanBeReplaced)
{
    MenuRef own = GetControlPopupMenuHandle(m_popup);
    EXPECT_EQ(128, GetMenuID(own));
    EXPECT_EQ(4, GetControl32BitMaximum(m_popup));

    MenuRef other = nullptr;
    ASSERT_EQ(noErr, CreateNewMenu(129, 0, &other));
    AppendMenuItemTextWithCFString(other, CFSTR("Copy"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(other, CFSTR("Screen"), 0, 0, nullptr);
    // An extra reference, so the old menu can still be asked for its count after the control has
    // dropped it. The count of 1 below is this one.
    RetainMenu(own);
    SetControlPopupMenuHandle(m_popup, other);
    EXPECT_EQ(1u, GetMenuRetainCount(own)) << "the control let go of its old menu";
    ReleaseMenu(own);
    // One reference belongs to the test, which created the menu, and the other to the control.
    EXPECT_EQ(2u, GetMenuRetainCount(other));
    EXPECT_EQ(2, GetControl32BitMaximum(m_popup)) << "the maximum follows the new menu's items";
    // Leaves the control as the only owner, so disposing of the control further down must end the
    // menu's life.
    ReleaseMenu(other);

    PressPopupAndThen([] { input::ChooseMenuItem(2); });
    EXPECT_EQ(2, GetControl32BitValue(m_popup));
    EXPECT_EQ((std::vector<SInt32>{2}), m_commands);

    DisposeControl(m_popup);
    EXPECT_FALSE(IsValidMenu(other)) << "disposing the control released the menu";
}

TEST_F(PopupButtonTest, APopupWithoutAMenuTakesNoClick)
{
    // Lies below the fixture's popup, which ends at 42, so the click reaches only this one.
    Rect bounds = {60, 20, 82, 180};
    ControlRef bare = nullptr;
    ASSERT_EQ(noErr, CreatePopupButtonControl(m_window, &bounds, nullptr, kControlPopupButtonNoMenuID, false, 0, 0,
                                              0, &bare));
    EXPECT_EQ(nullptr, GetControlPopupMenuHandle(bare));
    // The same command ID as the fixture's popup, so CountCommand would record a command from this
    // one too. Without it, the empty list below would prove nothing.
    SetControlCommandID(bare, kPopupCommand);
    headless::Click(m_window, CentreOf(bare));
    RunCurrentEventLoop(0);
    EXPECT_TRUE(m_commands.empty());
    EXPECT_EQ(0, GetControl32BitValue(bare));
    EXPECT_EQ(kControlNoPart, GetControlHilite(bare));
}

TEST_F(PopupButtonTest, ItShowsTheChosenItemsText)
{
    // The text starts 8 pixels into the box; the item texts differ in width,
    // so the inked columns of the box tell which one is shown.
    auto inkedRight = [&] {
        RunCurrentEventLoop(0);
        Rect r;
        GetControlBounds(m_popup, &r);
        SInt16 right = 0;
        // Leaves out a 2-pixel edge and the last 20 columns, where a mark drawn for both items
        // would hide the difference in their text. x only grows, so the last dark pixel stored is
        // in the rightmost inked column; 0 means no ink was found.
        for (SInt16 x = SInt16(r.left + 2); x < r.right - 20; ++x)
            for (SInt16 y = SInt16(r.top + 2); y < r.bottom - 2; ++y)
                if ((headless::PixelAt(m_window, x, y) & 0xFF) < 0x80)
                    right = x;
        return right;
    };
    SetControl32BitValue(m_popup, 3);  // "Ring"
    const SInt16 ring = inkedRight();
    SetControl32BitValue(m_popup, 4);  // "Annual ring"
    const SInt16 annual = inkedRight();
    EXPECT_GT(ring, 0);
    // The margin of 20 pixels asks for a clear difference in width, more than a shift of a pixel
    // or two in drawing could make.
    EXPECT_GT(annual, ring + 20);
}
