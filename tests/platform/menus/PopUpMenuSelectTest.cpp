// A window that pops up a menu where it is pressed, as a context menu does;
// the test then moves the pointer the way a user would once the menu shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeadlessInput.h"
#include "PlatformWindowTest.h"

namespace {

// PopUpMenuSelect returns only once the menu has closed, so a test cannot press and then act in
// plain sequence. The press is handled by PopUpHere, which stays inside that call while the test's
// callback queues the pointer moves. The answer lands in m_results, where the test reads it after
// the press has been dealt with.
class PopUpMenuSelectTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(300, 200);
        ASSERT_EQ(noErr, CreateNewMenu(40, 0, &m_menu));
        for (const char* text : {"Cloud", "Turbulence", "Ring", "Annual ring"}) {
            CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
            AppendMenuItemTextWithCFString(m_menu, s, 0, 0, nullptr);
            CFRelease(s);
        }
        // The fixture itself travels as the handler's data, which is how the static PopUpHere
        // reaches the menu and the results.
        Listen(GetWindowEventTarget(m_window), {{kEventClassMouse, kEventMouseDown}}, PopUpHere, this);
    }
    void TearDown() override
    {
        // The base teardown runs first, so the menu is still there while the fixture's windows and
        // handlers go.
        PlatformWindowTest::TearDown();
        DisposeMenu(m_menu);
    }

    static OSStatus PopUpHere(EventHandlerCallRef, EventRef event, void* data)
    {
        auto* self = static_cast<PopUpMenuSelectTest*>(data);
        Point global = {0, 0};
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(global), nullptr, &global);
        // The point is passed as v before h, that is, top before left. The mouse location is
        // global, as the call expects.
        self->m_results.push_back(PopUpMenuSelect(self->m_menu, global.v, global.h, self->m_popUpItem));
        return noErr;
    }

    // Presses at `where` in the window; once the menu is open, `act` queues
    // what the user does there.
    void PressAndThen(Point where, std::function<void()> act)
    {
        // The first callback queues the press and runs the loop, which ends up inside the menu's
        // tracking; `act` runs while that is going on. A false result means no menu appeared to
        // act on.
        EXPECT_TRUE(input::WhenShown(
            false,
            [&] {
                headless::MouseDown(m_window, where);
                RunCurrentEventLoop(0);
            },
            act))
            << "the menu never opened";
    }

    WindowRef m_window = nullptr;
    MenuRef m_menu = nullptr;
    // The item that should lie at the pressed point; 0 asks for none.
    SInt16 m_popUpItem = 0;
    // One entry for each press handled. The high 16 bits are the menu's ID and the low 16 the
    // item, so item 2 of menu 40 is 2621442; 0 means nothing was chosen.
    std::vector<SInt32> m_results;
};

}  // namespace

TEST_F(PopUpMenuSelectTest, TheItemReleasedOnIsChosen)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        SInt32 result;
    };
    const Case cases[] = {
        {"released on item 2", [] { input::ChooseMenuItem(2); }, (40 << 16) | 2},
        {"released on item 4", [] { input::ChooseMenuItem(4); }, (40 << 16) | 4},
        {"dragged over 3, released on 1",
         [] {
             WindowRef w = nullptr;
             Point p3 = {0, 0};
             // The location is relative to the menu's own window, so the move has to be sent to
             // that window and not to m_window.
             headless::MenuItemLocation(3, &w, &p3);
             headless::MouseMove(w, p3);
             input::ChooseMenuItem(1);
         },
         (40 << 16) | 1},
        {"released outside the menu", [this] { headless::MouseUp(m_window, Point{190, 290}); }, 0},
    };
    for (const Case& c : cases) {
        m_results.clear();
        // Point lists v before h, so the press is 20 down and 30 across. The last case lets go at
        // 190 down and 290 across, near the far corner of the window and away from the menu.
        PressAndThen(Point{20, 30}, c.act);
        ASSERT_EQ(1u, m_results.size()) << c.what;
        EXPECT_EQ(c.result, m_results[0]) << c.what;
        EXPECT_FALSE(headless::MenuItemLocation(1, nullptr, nullptr)) << c.what << ": the menu is closed after";
    }
}

TEST_F(PopUpMenuSelectTest, DisabledItemsSeparatorsAndADisabledMenuChooseNothing)
{
    DisableMenuItem(m_menu, 2);
    // Appended without the ignore-meta attribute, the dash becomes a separator. It is item 5,
    // after the four from SetUp.
    AppendMenuItemTextWithCFString(m_menu, CFSTR("-"), 0, 0, nullptr);
    m_results.clear();
    PressAndThen(Point{20, 30}, [] { input::ChooseMenuItem(2); });
    PressAndThen(Point{20, 30}, [] { input::ChooseMenuItem(5); });
    // Item 1 is itself enabled, so a result of 0 here is due to the disabled menu alone.
    DisableMenuItem(m_menu, 0);
    PressAndThen(Point{20, 30}, [] { input::ChooseMenuItem(1); });
    // Three entries, not just zeros, show that each press did open the menu and return from it.
    EXPECT_EQ((std::vector<SInt32>{0, 0, 0}), m_results);
}

TEST_F(PopUpMenuSelectTest, TheAskedItemOpensAtThePoint)
{
    // With an item asked for, that item is placed at the point, so the menu's top edge lies above
    // it.
    m_popUpItem = 3;
    Rect content;
    GetWindowBounds(m_window, kWindowContentRgn, &content);
    PressAndThen(Point{100, 40}, [&] {
        WindowRef menuWindow = nullptr;
        Point at = {0, 0};
        ASSERT_TRUE(headless::MenuItemLocation(3, &menuWindow, &at));
        Rect menuBounds;
        GetWindowBounds(menuWindow, kWindowContentRgn, &menuBounds);
        // The item's location counts from the corner of the menu window's content, so adding that
        // corner makes it global and comparable with the pressed point.
        Point global = {SInt16(menuBounds.top + at.v), SInt16(menuBounds.left + at.h)};
        // Item 3's centre lies half an item below the pressed point.
        EXPECT_GT(global.v, content.top + 100);
        // The bound leaves the exact row height open: any item less than 40 high passes.
        EXPECT_LT(global.v, content.top + 100 + 20);
        EXPECT_EQ(content.left + 40, menuBounds.left);
        input::ChooseMenuItem(3);
    });
    EXPECT_EQ((std::vector<SInt32>{(40 << 16) | 3}), m_results);
}

TEST_F(PopUpMenuSelectTest, ASubmenuOpensBesideItsItemAndReportsItsOwnID)
{
    MenuRef sub = nullptr;
    ASSERT_EQ(noErr, CreateNewMenu(41, 0, &sub));
    AppendMenuItemTextWithCFString(sub, CFSTR("Add (pin)"), 0, 0, nullptr);
    AppendMenuItemTextWithCFString(sub, CFSTR("Add (max)"), 0, 0, nullptr);
    ASSERT_EQ(noErr, SetMenuItemHierarchicalMenu(m_menu, 3, sub));
    // The item holds the submenu from here on, so the test does not have to dispose it.
    ReleaseMenu(sub);

    // Declared out here because the inner callback refers to it after the outer one has returned.
    WindowRef parentWindow = nullptr;
    PressAndThen(Point{20, 30}, [&] {
        Point p3 = {0, 0};
        ASSERT_TRUE(headless::MenuItemLocation(3, &parentWindow, &p3));
        headless::MouseMove(parentWindow, p3);
        // The submenu opens while the pointer rests on item 3; the next step
        // is queued when that has shown.
        headless::OnInputExhausted([&, p3] {
            WindowRef subWindow = nullptr;
            Point at = {0, 0};
            // As long as item 2 is still found in the parent's window, the submenu has not opened.
            // Returning leaves the callback in place for another try.
            if (!headless::MenuItemLocation(2, &subWindow, &at) || subWindow == parentWindow)
                return;
            EXPECT_TRUE(headless::WriteScreenPNG(PicturePath("popup-submenu.png")));
            // Taken out before the moves are queued, so that it cannot run again and queue them a
            // second time.
            headless::OnInputExhausted(nullptr);
            headless::MouseMove(subWindow, at);
            headless::MouseUp(subWindow, at);
        });
    });
    // The ID in the high half is the submenu's 41, not the 40 of the menu that was popped up.
    EXPECT_EQ((std::vector<SInt32>{(41 << 16) | 2}), m_results);

    m_results.clear();
    PressAndThen(Point{20, 30}, [] { input::ChooseMenuItem(3); });
    EXPECT_EQ((std::vector<SInt32>{0}), m_results) << "an item that holds a submenu is not chosen itself";
}
