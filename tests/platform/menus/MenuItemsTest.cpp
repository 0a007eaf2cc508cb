/*
 * Checks how a menu keeps its items: their order, text, attributes, commands, marks and submenus.
 * The fixture makes a fresh menu for each test and offers helpers that append an item and read
 * texts back as plain strings. Items are numbered from 1, and index 0 stands for the menu itself
 * or for the place before the first item, depending on the call. Two threads run through the
 * tests: who owns a string or a submenu, and which status a bad menu or index gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformWindowTest.h"

namespace {

class MenuItemsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(noErr, CreateNewMenu(7, 0, &m_menu)); }
    void TearDown() override { DisposeMenu(m_menu); }

    // Gives up its own reference to the string right after the append, so the item has to keep the
    // text alive by itself. Returns the index the menu reported, or 0 if it wrote none.
    MenuItemIndex Append(const char* text, MenuItemAttributes attributes = 0, MenuCommand command = 0)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        MenuItemIndex index = 0;
        EXPECT_EQ(noErr, AppendMenuItemTextWithCFString(m_menu, s, attributes, command, &index));
        CFRelease(s);
        return index;
    }

    std::string Text(MenuItemIndex item)
    {
        CFStringRef copy = nullptr;
        if (CopyMenuItemTextAsCFString(m_menu, item, &copy) != noErr)
            return "<none>";
        std::string text = Utf8(copy);
        CFRelease(copy);
        return text;
    }

    std::vector<std::string> AllTexts()
    {
        std::vector<std::string> all;
        // The count is also the last valid index, since numbering starts at 1.
        for (MenuItemIndex i = 1; i <= CountMenuItems(m_menu); ++i)
            all.push_back(Text(i));
        return all;
    }

    MenuRef m_menu = nullptr;
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(MenuItemsTest, AppendInsertAndDeleteKeepTheOrder)
{
    EXPECT_EQ(1, Append("Cloud"));
    EXPECT_EQ(2, Append("Turbulence"));
    EXPECT_EQ(3, Append("Ring"));
    // The index names the item to insert after, and 0 means the front. Top moves Cloud to place 2,
    // so inserting Middle after item 2 puts it between Cloud and Turbulence.
    EXPECT_EQ(noErr, InsertMenuItemTextWithCFString(m_menu, CFSTR("Top"), 0, 0, 0));
    EXPECT_EQ(noErr, InsertMenuItemTextWithCFString(m_menu, CFSTR("Middle"), 2, 0, 0));
    EXPECT_EQ(noErr, InsertMenuItemTextWithCFString(m_menu, CFSTR("End"), 99, 0, 0)) << "past the end appends";
    EXPECT_EQ((Texts{"Top", "Cloud", "Middle", "Turbulence", "Ring", "End"}), AllTexts());

    // The steps work on one menu in turn, so each starts from what the step before it left.
    struct Step {
        MenuItemIndex first;
        ItemCount count;
        OSStatus status;
        Texts left;
    };
    // From six items, {2, 2} takes out Cloud and Middle. {4, 10} then removes just End, the only
    // item from place 4 on. An index past the end succeeds and removes nothing, while index 0 is
    // an error.
    const Step steps[] = {
        {2, 2, noErr, {"Top", "Turbulence", "Ring", "End"}},
        {4, 10, noErr, {"Top", "Turbulence", "Ring"}},  // the count runs past the end
        {9, 1, noErr, {"Top", "Turbulence", "Ring"}},   // nothing there
        {2, 0, noErr, {"Top", "Turbulence", "Ring"}},
        {0, 1, menuItemNotFoundErr, {"Top", "Turbulence", "Ring"}},
        {1, 3, noErr, {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.status, DeleteMenuItems(m_menu, s.first, s.count)) << s.first << "+" << s.count;
        EXPECT_EQ(s.left, AllTexts()) << s.first << "+" << s.count;
    }
    EXPECT_EQ(0, CountMenuItems(m_menu));
}

TEST_F(MenuItemsTest, TheTextIsTheMenusOwnAndTheCopyTheCallers)
{
    CFMutableStringRef text = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(text, "Add (pin)", kCFStringEncodingUTF8);
    ASSERT_EQ(noErr, AppendMenuItemTextWithCFString(m_menu, text, 0, 0, nullptr));
    CFStringAppendCString(text, " changed later", kCFStringEncodingUTF8);
    EXPECT_EQ("Add (pin)", Text(1)) << "the item's text does not follow a mutable original";
    CFRelease(text);

    // Each copy is one reference of the caller's: giving it back leaves the
    // menu's text alive.
    CFStringRef copy = nullptr;
    ASSERT_EQ(noErr, CopyMenuItemTextAsCFString(m_menu, 1, &copy));
    const CFIndex held = CFGetRetainCount(copy);
    CFStringRef second = nullptr;
    ASSERT_EQ(noErr, CopyMenuItemTextAsCFString(m_menu, 1, &second));
    // Either outcome is fine: a separate string, or the same string with one more reference.
    // Sharing it without a further reference would make the two releases below one too many.
    EXPECT_TRUE(second != copy || CFGetRetainCount(copy) == held + 1);
    CFRelease(second);
    CFRelease(copy);
    EXPECT_EQ("Add (pin)", Text(1));
    EXPECT_EQ(noErr, SetMenuItemTextWithCFString(m_menu, 1, CFSTR("Screen")));
    EXPECT_EQ("Screen", Text(1));
}

TEST_F(MenuItemsTest, IgnoreMetaKeepsALeadingDashAsText)
{
    // A dash in first place makes a separator, whatever follows it, unless the ignore-meta
    // attribute is given. A dash further on means nothing, and the separator attribute works for
    // any text.
    struct Case {
        const char* text;
        MenuItemAttributes attributes;
        bool separator;
    };
    const Case cases[] = {
        {"-", 0, true},
        {"-", kMenuItemAttrIgnoreMeta, false},
        {"-50", 0, true},
        {"-50", kMenuItemAttrIgnoreMeta, false},
        {"50-", 0, false},
        {"Ring", kMenuItemAttrSeparator, true},
    };
    for (const Case& c : cases) {
        // The items pile up in one menu, so each case uses the index its own append returned.
        const MenuItemIndex item = Append(c.text, c.attributes);
        MenuItemAttributes attributes = 0;
        ASSERT_EQ(noErr, GetMenuItemAttributes(m_menu, item, &attributes));
        EXPECT_EQ(c.separator, (attributes & kMenuItemAttrSeparator) != 0) << c.text << " " << c.attributes;
        EXPECT_EQ(c.text, Text(item)) << "the text is kept either way";
    }
}

TEST_F(MenuItemsTest, CommandIDsMarksAndEnabling)
{
    // Two items share the command "ring", so that the search below has to count occurrences.
    Append("Cloud", 0, FOUR_CHAR_CODE("clou"));
    Append("Ring", 0, FOUR_CHAR_CODE("ring"));
    Append("Annual ring", kMenuItemAttrDisabled, FOUR_CHAR_CODE("ring"));

    MenuCommand command = 0;
    EXPECT_EQ(noErr, GetMenuItemCommandID(m_menu, 1, &command));
    EXPECT_EQ(FOUR_CHAR_CODE("clou"), command);
    EXPECT_EQ(noErr, SetMenuItemCommandID(m_menu, 1, FOUR_CHAR_CODE("clod")));
    EXPECT_EQ(noErr, GetMenuItemCommandID(m_menu, 1, &command));
    EXPECT_EQ(FOUR_CHAR_CODE("clod"), command);

    MenuRef found = nullptr;
    MenuItemIndex index = 0;
    // Occurrences count from 1: item 2 is the first "ring" and item 3 the second. There is no
    // third, so the next search fails.
    EXPECT_EQ(noErr, GetIndMenuItemWithCommandID(m_menu, FOUR_CHAR_CODE("ring"), 2, &found, &index));
    EXPECT_EQ(m_menu, found);
    EXPECT_EQ(3, index) << "the second item with the command";
    EXPECT_EQ(menuItemNotFoundErr, GetIndMenuItemWithCommandID(m_menu, FOUR_CHAR_CODE("ring"), 3, &found, &index));

    // The starting value of -1 shows that noMark was really written by the call.
    CharParameter mark = -1;
    GetItemMark(m_menu, 2, &mark);
    EXPECT_EQ(noMark, mark);
    CheckMenuItem(m_menu, 2, true);
    GetItemMark(m_menu, 2, &mark);
    EXPECT_EQ(checkMark, mark);
    SetItemMark(m_menu, 2, CharParameter('*'));
    GetItemMark(m_menu, 2, &mark);
    EXPECT_EQ('*', mark);
    // Unchecking clears whatever mark is there, here the asterisk and not a check mark.
    CheckMenuItem(m_menu, 2, false);
    GetItemMark(m_menu, 2, &mark);
    EXPECT_EQ(noMark, mark);

    EXPECT_TRUE(IsMenuItemEnabled(m_menu, 1));
    EXPECT_FALSE(IsMenuItemEnabled(m_menu, 3)) << "made disabled by its attribute";
    EnableMenuItem(m_menu, 3);
    EXPECT_TRUE(IsMenuItemEnabled(m_menu, 3));
    DisableMenuItem(m_menu, 1);
    EXPECT_FALSE(IsMenuItemEnabled(m_menu, 1));
    // The whole attribute word is compared, so disabling must set this one bit and no other.
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(m_menu, 1, &attributes);
    EXPECT_EQ(kMenuItemAttrDisabled, attributes);

    // Item 0 is the menu as a whole. Disabling it makes item 2 count as disabled without touching
    // that item's own state, so enabling the menu again is enough to bring it back.
    DisableMenuItem(m_menu, 0);
    EXPECT_FALSE(IsMenuItemEnabled(m_menu, 0));
    EXPECT_FALSE(IsMenuItemEnabled(m_menu, 2)) << "a disabled menu disables every item";
    EnableMenuItem(m_menu, 0);
    EXPECT_TRUE(IsMenuItemEnabled(m_menu, 2));
}

TEST_F(MenuItemsTest, AnItemHoldsItsSubmenuUntilItGoes)
{
    MenuRef sub = nullptr;
    ASSERT_EQ(noErr, CreateNewMenu(8, 0, &sub));
    ASSERT_EQ(noErr, AppendMenuItemTextWithCFString(sub, CFSTR("Deep"), 0, FOUR_CHAR_CODE("deep"), nullptr));
    Append("Parent");
    Append("Other");
    ASSERT_EQ(noErr, SetMenuItemHierarchicalMenu(m_menu, 1, sub));
    // One reference is from CreateNewMenu and one from the item.
    EXPECT_EQ(2u, GetMenuRetainCount(sub));
    MenuRef got = nullptr;
    EXPECT_EQ(noErr, GetMenuItemHierarchicalMenu(m_menu, 1, &got));
    EXPECT_EQ(sub, got);
    // An item without a submenu is no error; the answer is null with noErr.
    EXPECT_EQ(noErr, GetMenuItemHierarchicalMenu(m_menu, 2, &got));
    EXPECT_EQ(nullptr, got);

    MenuRef found = nullptr;
    MenuItemIndex index = 0;
    // The search goes down into submenus. It reports the menu that really holds the item, and the
    // index counts within that menu: 1 in sub, not a place in m_menu.
    EXPECT_EQ(noErr, GetIndMenuItemWithCommandID(m_menu, FOUR_CHAR_CODE("deep"), 1, &found, &index));
    EXPECT_EQ(sub, found);
    EXPECT_EQ(1, index);

    // A submenu that leads back to its parent is searched once.
    ASSERT_EQ(noErr, AppendMenuItemTextWithCFString(sub, CFSTR("Back"), 0, 0, nullptr));
    // Now m_menu leads to sub and sub back to m_menu. A search for a command nobody has must visit
    // both and still come to an end.
    ASSERT_EQ(noErr, SetMenuItemHierarchicalMenu(sub, 2, m_menu));
    EXPECT_EQ(menuItemNotFoundErr, GetIndMenuItemWithCommandID(m_menu, FOUR_CHAR_CODE("none"), 1, &found, &index));
    // The loop is undone before the menus go. Otherwise the item in sub would keep holding m_menu
    // while m_menu holds sub.
    ASSERT_EQ(noErr, SetMenuItemHierarchicalMenu(sub, 2, nullptr));

    // This gives back the test's own reference, 2 down to 1. Deleting the item then drops the last
    // one, and the menu goes with it.
    ReleaseMenu(sub);
    EXPECT_TRUE(IsValidMenu(sub)) << "the item still holds it";
    DeleteMenuItem(m_menu, 1);
    EXPECT_FALSE(IsValidMenu(sub)) << "deleting the item let go of the last reference";
}

TEST_F(MenuItemsTest, BadMenusAndItemsAreRefused)
{
    Append("Only");
    MenuRef gone = nullptr;
    ASSERT_EQ(noErr, CreateNewMenu(9, 0, &gone));
    // The pointer keeps its value after this, and the calls below must recognise that it no longer
    // names a menu.
    DisposeMenu(gone);
    CFStringRef text = nullptr;
    MenuCommand command = 0;
    MenuItemAttributes attributes = 0;
    MenuRef sub = nullptr;
    struct Case {
        const char* what;
        OSStatus status;
        OSStatus expected;
    };
    // The calls are made while this table is being filled, in the order written. The loop
    // afterwards only compares the statuses, so its messages can name the case that went wrong.
    const Case cases[] = {
        {"append to a disposed menu", AppendMenuItemTextWithCFString(gone, CFSTR("x"), 0, 0, nullptr), menuInvalidErr},
        {"append to null", AppendMenuItemTextWithCFString(nullptr, CFSTR("x"), 0, 0, nullptr), menuInvalidErr},
        {"copy item 0", CopyMenuItemTextAsCFString(m_menu, 0, &text), menuItemNotFoundErr},
        {"copy item 2", CopyMenuItemTextAsCFString(m_menu, 2, &text), menuItemNotFoundErr},
        {"copy without output", CopyMenuItemTextAsCFString(m_menu, 1, nullptr), paramErr},
        {"command of item 2", GetMenuItemCommandID(m_menu, 2, &command), menuItemNotFoundErr},
        {"attributes of item 5", GetMenuItemAttributes(m_menu, 5, &attributes), menuItemNotFoundErr},
        {"submenu of a disposed menu", GetMenuItemHierarchicalMenu(gone, 1, &sub), menuInvalidErr},
        {"a disposed submenu", SetMenuItemHierarchicalMenu(m_menu, 1, gone), menuInvalidErr},
        {"the menu as its own submenu", SetMenuItemHierarchicalMenu(m_menu, 1, m_menu), paramErr},
        {"delete from a disposed menu", DeleteMenuItems(gone, 1, 1), menuInvalidErr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.status) << c.what;
    // None of the refused copies left a string behind that would have to be released.
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, CountMenuItems(gone));
    EXPECT_EQ(0, CountMenuItems(nullptr));
    CheckMenuItem(gone, 1, true);  // ignored, not followed
    EXPECT_FALSE(IsMenuItemEnabled(gone, 1));
}
