// The menu record, shared by the item calls, pop-up tracking and the popup
// button.
#pragma once

#include <vector>

#include "events/HIObject.h"
#include "platform/Menus.h"

struct MenuItem {
    CFStringRef text = nullptr;  // owned
    MenuItemAttributes attributes = 0;
    MenuCommand command = 0;
    CharParameter mark = noMark;
    MenuRef submenu = nullptr;  // one reference held
};

struct OpaqueMenuRef : OpaqueHIObjectRef {
    OpaqueMenuRef() : OpaqueHIObjectRef(Kind::Menu) {}
    ~OpaqueMenuRef() override;

    MenuID id = 0;
    MenuAttributes attributes = 0;
    bool enabled = true;
    ItemCount retainCount = 1;
    std::vector<MenuItem> items;
};

bool IsLiveMenu(MenuRef menu);
// Null for an index outside 1 ... count.
MenuItem* ItemOf(MenuRef menu, MenuItemIndex item);
bool IsItemChoosable(MenuRef menu, MenuItemIndex item);
