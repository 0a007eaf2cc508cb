// Menus: a menu is a list of items with an event target of its own. Items
// and popup menus are filled in by the popup and menu code.
#pragma once

#include "platform/Events.h"

typedef SInt16 MenuID;
typedef UInt32 MenuAttributes;

OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef);
void DisposeMenu(MenuRef theMenu);
Boolean IsValidMenu(MenuRef inMenu);
MenuID GetMenuID(MenuRef menu);
EventTargetRef GetMenuEventTarget(MenuRef inMenu);
HIObjectRef HIObjectFromMenu(MenuRef inMenu);
