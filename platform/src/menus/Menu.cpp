/*
 * Keeps menus as reference-counted lists of items, and edits, queries and searches those lists.
 * Callers name items by 1-based position, which ItemOf turns into a pointer into the menu's
 * vector, or null when the menu is not live or the position is out of range. Such a pointer holds
 * only until items are next added or removed. An item owns its text and one reference on its
 * submenu; deleting the item or its menu gives both back, which may destroy the submenu in turn.
 */
#include "menus/Menu.h"

#include <algorithm>
#include <set>

#include "events/EventTarget.h"

namespace {

// Handed to NewEventTarget for each new menu, so the application's target is the parent whichever
// menu is concerned.
EventTargetRef MenuParent(void*)
{
    return GetApplicationEventTarget();
}

// Gives back what the item owns and clears the fields, so a second call on the same item does
// nothing. A plain copy of an item shares the same text and submenu, so only one of the copies may
// be released.
void ReleaseItem(MenuItem& item)
{
    if (item.text)
        CFRelease(item.text);
    item.text = nullptr;
    if (item.submenu)
        ReleaseMenu(item.submenu);
    item.submenu = nullptr;
}

// Only the first character counts: "-" and "-Tools" both match, while null and empty text do not.
bool IsSeparatorText(CFStringRef text)
{
    return text && CFStringGetLength(text) > 0 && CFStringGetCharacterAtIndex(text, 0) == '-';
}

MenuItem MakeItem(CFStringRef text, MenuItemAttributes attributes, MenuCommand command)
{
    MenuItem item;
    // Null text is stored as an empty string. Other text is copied, so the item does not depend on
    // the caller's string.
    item.text = text ? CFStringCreateCopy(nullptr, text) : CFSTR("");
    item.attributes = attributes;
    item.command = command;
    // A leading dash makes a separator unless the caller asked for the text to be taken literally.
    // This is decided here, at creation; a later text change leaves the attributes alone.
    if (!(attributes & kMenuItemAttrIgnoreMeta) && IsSeparatorText(text))
        item.attributes |= kMenuItemAttrSeparator;
    return item;
}

// Submenus may share menus or even loop; each menu is searched once.
bool FindCommand(MenuRef menu, MenuCommand command, UInt32& remaining, std::set<MenuRef>& seen, MenuRef* outMenu,
                 MenuItemIndex* outIndex)
{
    if (!seen.insert(menu).second)
        return false;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        // The countdown is shared by reference through the recursion, so matches are numbered
        // depth first, an item before its own submenu. Asking for match 2 when item 1 matches and
        // its submenu holds another: remaining drops from 2 to 1 here, then to 0 in the submenu,
        // which becomes the menu reported.
        if (item.command == command && --remaining == 0) {
            if (outMenu)
                *outMenu = menu;
            if (outIndex)
                *outIndex = MenuItemIndex(i + 1);
            return true;
        }
        if (IsLiveMenu(item.submenu) && FindCommand(item.submenu, command, remaining, seen, outMenu, outIndex))
            return true;
    }
    return false;
}

// The status for an item that is not there: the menu's fault or the index's.
OSStatus NoItem(MenuRef menu)
{
    return IsLiveMenu(menu) ? menuItemNotFoundErr : menuInvalidErr;
}

}  // namespace

OpaqueMenuRef::~OpaqueMenuRef()
{
    for (MenuItem& item : items)
        ReleaseItem(item);
}

bool IsLiveMenu(MenuRef menu)
{
    return IsLiveHIObject(menu, OpaqueHIObjectRef::Kind::Menu);
}

MenuItem* ItemOf(MenuRef menu, MenuItemIndex item)
{
    // With three items, positions 1 to 3 are valid and 3 means items[2]. Position 0 gives null, so
    // callers that let 0 stand for the whole menu must handle it themselves.
    if (!IsLiveMenu(menu) || item < 1 || item > menu->items.size())
        return nullptr;
    return &menu->items[item - 1];
}

// Stricter than IsMenuItemEnabled: hidden items, separators and section headers are refused too.
bool IsItemChoosable(MenuRef menu, MenuItemIndex index)
{
    const MenuItem* item = ItemOf(menu, index);
    return item && menu->enabled &&
           !(item->attributes & (kMenuItemAttrDisabled | kMenuItemAttrHidden | kMenuItemAttrSeparator |
                                 kMenuItemAttrSectionHeader));
}

OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef)
{
    if (!outMenuRef)
        return paramErr;
    auto* menu = new OpaqueMenuRef;
    menu->id = inMenuID;
    menu->attributes = inMenuAttributes;
    menu->target = NewEventTarget(menu, nullptr, MenuParent);
    *outMenuRef = menu;
    return noErr;
}

// Gives up one reference only; the menu lives on while others remain, such as that of an item it
// is attached to.
void DisposeMenu(MenuRef theMenu)
{
    ReleaseMenu(theMenu);
}

OSStatus RetainMenu(MenuRef inMenu)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    ++inMenu->retainCount;
    return noErr;
}

OSStatus ReleaseMenu(MenuRef inMenu)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    // The destructor releases the items, so this can run on down through submenus. The caller must
    // not use the pointer again after giving up its own reference.
    if (--inMenu->retainCount == 0)
        delete inMenu;
    return noErr;
}

ItemCount GetMenuRetainCount(MenuRef inMenu)
{
    return IsLiveMenu(inMenu) ? inMenu->retainCount : 0;
}

Boolean IsValidMenu(MenuRef inMenu)
{
    return IsLiveMenu(inMenu);
}

MenuID GetMenuID(MenuRef menu)
{
    return IsLiveMenu(menu) ? menu->id : 0;
}

EventTargetRef GetMenuEventTarget(MenuRef inMenu)
{
    return IsLiveMenu(inMenu) ? inMenu->target : nullptr;
}

HIObjectRef HIObjectFromMenu(MenuRef inMenu)
{
    return inMenu;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemAttributes inAttributes,
                                        MenuCommand inCommandID, MenuItemIndex* outNewItem)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    // Keeps the count within 16 bits, since CountMenuItems returns it as UInt16.
    if (inMenu->items.size() >= 0xFFFF)
        return paramErr;
    inMenu->items.push_back(MakeItem(inString, inAttributes, inCommandID));
    if (outNewItem)
        *outNewItem = MenuItemIndex(inMenu->items.size());
    return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemIndex inAfterItem,
                                        MenuItemAttributes inAttributes, MenuCommand inCommandID)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    if (inMenu->items.size() >= 0xFFFF)
        return paramErr;
    // The 1-based position to insert after equals the 0-based slot of the new item: 0 puts it
    // first, 2 makes it third. A position beyond the end appends.
    const size_t at = std::min<size_t>(inAfterItem, inMenu->items.size());
    inMenu->items.insert(inMenu->items.begin() + long(at), MakeItem(inString, inAttributes, inCommandID));
    return noErr;
}

OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    if (inFirstItem < 1)
        return menuItemNotFoundErr;
    auto& items = inMenu->items;
    // A start past the end, or a count of zero, succeeds with nothing removed, whereas position 0
    // is an error.
    if (inFirstItem > items.size() || inNumItems == 0)
        return noErr;
    const size_t first = inFirstItem - 1;
    // The range is cut at the end of the menu: with five items, deleting ten from item 4 gives
    // first 3 and last 5, so items 4 and 5 go.
    const size_t last = std::min<size_t>(items.size(), first + inNumItems);
    // Releasing a submenu can run code that looks at this menu: take the
    // items out first.
    std::vector<MenuItem> gone(items.begin() + long(first), items.begin() + long(last));
    items.erase(items.begin() + long(first), items.begin() + long(last));
    for (MenuItem& item : gone)
        ReleaseItem(item);
    return noErr;
}

void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item)
{
    DeleteMenuItems(theMenu, item, 1);
}

UInt16 CountMenuItems(MenuRef theMenu)
{
    return IsLiveMenu(theMenu) ? UInt16(theMenu->items.size()) : 0;
}

OSStatus SetMenuItemTextWithCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef inString)
{
    MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    // The old text is released only after the new copy is made, so passing the item's own current
    // string works.
    CFStringRef old = item->text;
    item->text = inString ? CFStringCreateCopy(nullptr, inString) : CFSTR("");
    if (old)
        CFRelease(old);
    return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef* outString)
{
    // The output is cleared before the lookup, so a failure leaves null there. On success the
    // caller owns the copy and must release it.
    if (!outString)
        return paramErr;
    *outString = nullptr;
    const MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    *outString = CFStringCreateCopy(nullptr, item->text);
    return *outString ? noErr : memFullErr;
}

OSStatus GetMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes* outAttributes)
{
    const MenuItem* item = ItemOf(inMenu, inItem);
    // A missing item is reported ahead of a null output pointer.
    if (!item || !outAttributes)
        return item ? paramErr : NoItem(inMenu);
    *outAttributes = item->attributes;
    return noErr;
}

OSStatus ChangeMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes inSetTheseAttributes,
                                  MenuItemAttributes inClearTheseAttributes)
{
    MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    // Clearing comes last, so a bit named in both arguments ends up clear: 0x1 with 0x6 set and
    // 0x4 cleared gives 0x3.
    item->attributes = (item->attributes | inSetTheseAttributes) & ~inClearTheseAttributes;
    return noErr;
}

OSStatus SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommandID)
{
    MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    item->command = inCommandID;
    return noErr;
}

OSStatus GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommandID)
{
    const MenuItem* item = ItemOf(inMenu, inItem);
    if (!item || !outCommandID)
        return item ? paramErr : NoItem(inMenu);
    *outCommandID = item->command;
    return noErr;
}

// inItemIndex counts matches from 1, not positions in a menu. The match may lie in a submenu, so
// outIndex has meaning only together with outMenu. Either output may be null, and both are left
// untouched when nothing is found.
OSStatus GetIndMenuItemWithCommandID(MenuRef inMenu, MenuCommand inCommandID, UInt32 inItemIndex, MenuRef* outMenu,
                                     MenuItemIndex* outIndex)
{
    if (!IsLiveMenu(inMenu))
        return menuInvalidErr;
    if (inItemIndex < 1)
        return menuItemNotFoundErr;
    std::set<MenuRef> seen;
    UInt32 remaining = inItemIndex;
    return FindCommand(inMenu, inCommandID, remaining, seen, outMenu, outIndex) ? noErr : menuItemNotFoundErr;
}

void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked)
{
    // The check is just one value of the item's single mark, so unchecking removes any other mark
    // as well.
    SetItemMark(theMenu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter markChar)
{
    if (MenuItem* it = ItemOf(theMenu, item))
        it->mark = markChar;
}

void GetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter* markChar)
{
    if (!markChar)
        return;
    // A missing item reads the same as one without a mark.
    const MenuItem* it = ItemOf(theMenu, item);
    *markChar = it ? it->mark : noMark;
}

void EnableMenuItem(MenuRef theMenu, MenuItemIndex item)
{
    // Item 0 stands for the whole menu. Its flag is separate from the items' attributes, so items
    // disabled one by one stay so when the menu is enabled again.
    if (item == 0 && IsLiveMenu(theMenu))
        theMenu->enabled = true;
    else
        ChangeMenuItemAttributes(theMenu, item, 0, kMenuItemAttrDisabled);
}

void DisableMenuItem(MenuRef theMenu, MenuItemIndex item)
{
    if (item == 0 && IsLiveMenu(theMenu))
        theMenu->enabled = false;
    else
        ChangeMenuItemAttributes(theMenu, item, kMenuItemAttrDisabled, 0);
}

// A disabled menu makes each of its items report false, whatever their own attributes. Otherwise
// only the disabled bit counts, so a hidden item or a separator can still report true.
Boolean IsMenuItemEnabled(MenuRef inMenu, MenuItemIndex inItem)
{
    if (!IsLiveMenu(inMenu) || !inMenu->enabled)
        return false;
    if (inItem == 0)
        return true;
    const MenuItem* item = ItemOf(inMenu, inItem);
    return item && !(item->attributes & kMenuItemAttrDisabled);
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef inHierMenu)
{
    MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    if (inHierMenu && !IsLiveMenu(inHierMenu))
        return menuInvalidErr;
    // Only attaching a menu directly to itself is refused; a longer loop through other menus can
    // be built, which is why FindCommand tracks the menus it has seen.
    if (inHierMenu == inMenu)
        return paramErr;
    // The new submenu is retained before the old one is released. If both are the same menu and
    // the item holds its last reference, the other order would destroy it.
    if (inHierMenu)
        RetainMenu(inHierMenu);
    MenuRef old = item->submenu;
    // Stored before the release below, so the item no longer points to the old menu if that
    // release destroys it.
    item->submenu = inHierMenu;
    if (old)
        ReleaseMenu(old);
    return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef* outHierMenu)
{
    if (!outHierMenu)
        return paramErr;
    *outHierMenu = nullptr;
    // The submenu is handed out without an added reference, so a caller who keeps it must retain
    // it. An item without a submenu gives noErr and null.
    const MenuItem* item = ItemOf(inMenu, inItem);
    if (!item)
        return NoItem(inMenu);
    *outHierMenu = IsLiveMenu(item->submenu) ? item->submenu : nullptr;
    return noErr;
}
