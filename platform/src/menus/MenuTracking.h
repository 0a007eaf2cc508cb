// Pop-up menu tracking for PopUpMenuSelect and the popup button.
#pragma once

#include "platform/Menus.h"

// As PopUpMenuSelect, the menu at least minimumWidth wide (a popup button
// makes its menu as wide as itself). A release in stayOpenArea (screen
// coordinates; null for none) before any choice leaves the menu open: the
// next press on it is followed as the first was, a press elsewhere closes it
// unchosen, and so does Escape. While it is open so, the arrow keys move the
// highlight (Right into a submenu, Left out of it) and Return or Enter
// chooses the highlighted item. outMenu, when given, receives the menu the
// item was chosen in (null when none was).
SInt32 TrackPopUpMenu(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem, SInt16 minimumWidth,
                      const Rect* stayOpenArea, MenuRef* outMenu = nullptr);
