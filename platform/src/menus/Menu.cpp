#include "events/EventTarget.h"
#include "events/HIObject.h"
#include "platform/Menus.h"

struct OpaqueMenuRef : OpaqueHIObjectRef {
    OpaqueMenuRef() : OpaqueHIObjectRef(Kind::Menu) {}
    MenuID id = 0;
    MenuAttributes attributes = 0;
};

namespace {

EventTargetRef MenuParent(void*)
{
    return GetApplicationEventTarget();
}

bool IsLiveMenu(MenuRef menu)
{
    return IsLiveHIObject(menu, OpaqueHIObjectRef::Kind::Menu);
}

}  // namespace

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

void DisposeMenu(MenuRef theMenu)
{
    if (IsLiveMenu(theMenu))
        delete theMenu;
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
