// Menus: a reference-counted list of items with an event target of its own.
// An item has a text, attributes, a command ID, a mark, an enabled state and
// optionally a submenu. Item indexes are 1-based; item 0 stands for the whole
// menu where enabling is concerned.
#pragma once

#include "platform/CFString.h"
#include "platform/Drawing.h"
#include "platform/Events.h"

typedef SInt16 MenuID;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef UInt32 ItemCount;
typedef SInt16 CharParameter;

inline constexpr MenuItemAttributes kMenuItemAttrDisabled = 1u << 0;
inline constexpr MenuItemAttributes kMenuItemAttrHidden = 1u << 5;
inline constexpr MenuItemAttributes kMenuItemAttrSeparator = 1u << 6;
inline constexpr MenuItemAttributes kMenuItemAttrSectionHeader = 1u << 7;
// The text is taken as it is: without it, a text starting with '-' makes the
// item a separator.
inline constexpr MenuItemAttributes kMenuItemAttrIgnoreMeta = 1u << 8;

inline constexpr CharParameter noMark = 0;
inline constexpr CharParameter checkMark = 0x12;

inline constexpr OSStatus menuPropertyInvalidErr = -5603;
inline constexpr OSStatus menuNotFoundErr = -5620;
inline constexpr OSStatus menuItemNotFoundErr = -5622;
inline constexpr OSStatus menuInvalidErr = -5623;

inline constexpr UInt32 kEventMenuOpening = 4;
inline constexpr UInt32 kEventMenuClosed = 5;

// The new menu has one reference; DisposeMenu and ReleaseMenu give one back.
OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef);
void DisposeMenu(MenuRef theMenu);
OSStatus RetainMenu(MenuRef inMenu);
OSStatus ReleaseMenu(MenuRef inMenu);
ItemCount GetMenuRetainCount(MenuRef inMenu);
Boolean IsValidMenu(MenuRef inMenu);
MenuID GetMenuID(MenuRef menu);
EventTargetRef GetMenuEventTarget(MenuRef inMenu);
HIObjectRef HIObjectFromMenu(MenuRef inMenu);

// ---------------------------------------------------------------- items
// The menu keeps its own copy of the text.
OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemAttributes inAttributes,
                                        MenuCommand inCommandID, MenuItemIndex* outNewItem);
// After inAfterItem (0: at the top).
OSStatus InsertMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemIndex inAfterItem,
                                        MenuItemAttributes inAttributes, MenuCommand inCommandID);
// Items past the end are ignored; nothing to delete is not an error.
OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems);
void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item);
UInt16 CountMenuItems(MenuRef theMenu);

OSStatus SetMenuItemTextWithCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef inString);
// The caller owns the copy.
OSStatus CopyMenuItemTextAsCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef* outString);

OSStatus GetMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes* outAttributes);
OSStatus ChangeMenuItemAttributes(MenuRef inMenu, MenuItemIndex inItem, MenuItemAttributes inSetTheseAttributes,
                                  MenuItemAttributes inClearTheseAttributes);

OSStatus SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommandID);
OSStatus GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommandID);
// The inItemIndex-th (1-based) item carrying the command, searching
// submenus too.
OSStatus GetIndMenuItemWithCommandID(MenuRef inMenu, MenuCommand inCommandID, UInt32 inItemIndex, MenuRef* outMenu,
                                     MenuItemIndex* outIndex);

void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked);
void SetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter* markChar);

// Item 0 enables or disables the whole menu.
void EnableMenuItem(MenuRef theMenu, MenuItemIndex item);
void DisableMenuItem(MenuRef theMenu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef inMenu, MenuItemIndex inItem);

// The item keeps a reference to its submenu; null removes it.
OSStatus SetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef inHierMenu);
// Null, with noErr, for an item without a submenu. Not owned by the caller.
OSStatus GetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef* outHierMenu);

// ---------------------------------------------------------------- choosing
// Opens the menu as a pop-up window with item popUpItem at (top, left) in
// screen coordinates, highlights the enabled item under the pointer while the
// button is held, and closes when it is released. The result is the menu ID
// in the high 16 bits and the item released on in the low 16 bits; 0 when
// that was no enabled item. An item with a submenu opens the submenu beside
// it; an item chosen there reports the submenu's ID.
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem);
