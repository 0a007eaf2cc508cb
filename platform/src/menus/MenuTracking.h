// Pop-up menu tracking for PopUpMenuSelect and the popup button.
#pragma once

#include "platform/Menus.h"

// As PopUpMenuSelect, the menu at least minimumWidth wide (a popup button
// makes its menu as wide as itself); outMenu, when given, receives the menu
// the item was chosen in (null when none was).
SInt32 TrackPopUpMenu(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem, SInt16 minimumWidth,
                      MenuRef* outMenu = nullptr);
