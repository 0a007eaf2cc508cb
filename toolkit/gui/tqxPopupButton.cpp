/*
 * Keeps a pop-up menu in step with a linked edit field, which the user can also type into. On the
 * track event, before the menu opens, the item matching the field is looked up, made current and
 * checked. On the hit event the chosen item's text is written to the field and, if asked for, the
 * field's window is told. Both handlers leave the event unhandled so the platform still does its
 * own part. The control value is the 1-based menu item number, and the methods that add or delete
 * items reset the maximum to match.
 */
#include "tqxPopupButton.h"

#include <iterator>

#include "tqxCarbonEvent.h"

namespace {

// Walks submenus recursively. An item that opens a submenu gets no mark change itself; only the
// items inside it do.
void CheckAllItems(MenuRef menu, Boolean fCheck)
{
    const UInt16 count = ::CountMenuItems(menu);
    for (MenuItemIndex item = 1; item <= count; ++item) {
        MenuRef submenu = nullptr;
        if (GetMenuItemHierarchicalMenu(menu, item, &submenu) == noErr && submenu && IsValidMenu(submenu))
            CheckAllItems(submenu, fCheck);
        else
            CheckMenuItem(menu, item, fCheck);
    }
}

}  // namespace

TQXPopupButton::TQXPopupButton(ControlRef refControl)
    : TQXControlImpl(refControl), m_pEdit(nullptr), m_fSendChangedEditNotify(false), m_fNonCheckMark(false)
{
}

TQXPopupButton::~TQXPopupButton() = default;

void TQXPopupButton::Attach(ControlRef refControl)
{
    TQXControlImpl::Attach(refControl);
    SetControl32BitValue(m_hctrl, GetControl32BitValue(m_hctrl));
    CheckAllMenu(false);
}

// The field is not owned and must outlive its use here. With a null field both event handlers do
// nothing.
void TQXPopupButton::SetEditControl(TQXEditText* pEdit, Boolean fNonCheckMark, Boolean fSendChangedEditNotify)
{
    m_pEdit = pEdit;
    m_fNonCheckMark = fNonCheckMark;
    m_fSendChangedEditNotify = fSendChangedEditNotify;
}

OSStatus TQXPopupButton::InstallSelf(EventTargetRef refTarget)
{
    static const EventTypeSpec kEvents[] = {
        {kEventClassControl, kEventControlTrack},
        {kEventClassControl, kEventControlHit},
    };
    return InstallCarbonEventHandler(refTarget, UInt32(std::size(kEvents)), kEvents);
}

// The :: prefix is needed to reach the platform call, as the member of the same name hides it. A
// control without a menu counts as empty.
UInt16 TQXPopupButton::CountMenuItems() const
{
    MenuRef menu = GetMenuHandle();
    return menu ? ::CountMenuItems(menu) : 0;
}

OSStatus TQXPopupButton::AppendMenuItemText(CFStringRef inString, MenuItemAttributes inAttributes,
                                            MenuCommand inCommandID, MenuItemIndex* outNewItem)
{
    const OSStatus status =
        AppendMenuItemTextWithCFString(GetMenuHandle(), inString, inAttributes, inCommandID, outNewItem);
    // The value is an item number, so the maximum has to follow the item count for a new last item
    // to be selectable.
    SetMaximum(CountMenuItems());
    return status;
}

OSStatus TQXPopupButton::DeleteMenuItems(MenuItemIndex inFirstItem, ItemCount inNumItems)
{
    const OSStatus status = ::DeleteMenuItems(GetMenuHandle(), inFirstItem, inNumItems);
    SetMaximum(CountMenuItems());
    return status;
}

// The count is taken before the call, so all the items present go in one deletion.
void TQXPopupButton::ResetContent()
{
    DeleteMenuItems(1, CountMenuItems());
    SetMaximum(0);
}

// Takes a 0-based index: 2 is stored as item 3. The result is read back from the control, so it
// tells the caller which index is really current.
SInt32 TQXPopupButton::SetCurSel(SInt32 nIndex)
{
    SetValue(nIndex + 1);
    return GetValue() - 1;
}

// On failure strString is left as it was. On success it is given the string returned by the Copy
// call.
OSStatus TQXPopupButton::GetMenuItemText(MenuItemIndex uItem, TQXString& strString)
{
    CFStringRef text = nullptr;
    const OSStatus status = CopyMenuItemTextAsCFString(GetMenuHandle(), uItem, &text);
    if (status == noErr)
        strString.Attach(text, false);
    return status;
}

OSStatus TQXPopupButton::CheckAllMenu(Boolean fCheck)
{
    MenuRef menu = GetMenuHandle();
    if (!menu)
        return paramErr;
    CheckAllItems(menu, fCheck);
    return noErr;
}

OSStatus TQXPopupButton::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    if (GetEventClass(refEvent) == kEventClassControl) {
        if (GetEventKind(refEvent) == kEventControlTrack)
            HandleControlTrack(refHandlerCall, refEvent);
        else if (GetEventKind(refEvent) == kEventControlHit)
            HandleControlHit(refHandlerCall, refEvent);
    }
    // The platform's tracking and the command to the window follow.
    return eventNotHandledErr;
}

// Returns 0 when nothing matches or the field cannot be read, which is free to use because item
// numbers start at 1. The menu must be this control's own: the items are counted in the argument,
// but their texts come from GetMenuItemText, which uses GetMenuHandle.
MenuItemIndex TQXPopupButton::FindFieldItem(MenuRef menu)
{
    // The first item whose text the test accepts; an unreadable text never
    // matches.
    auto first = [&](auto matches) -> MenuItemIndex {
        const UInt16 count = ::CountMenuItems(menu);
        for (MenuItemIndex item = 1; item <= count; ++item) {
            TQXString text;
            if (GetMenuItemText(item, text) == noErr && matches(static_cast<CFStringRef>(text)))
                return item;
        }
        return 0;
    };
    // Numbers are compared as values, not as text, so an item reading "1.50" matches a field
    // holding 1.5. The false argument keeps the lookup from beeping or rewriting what the user
    // typed.
    if (m_pEdit->IsDoubleEdit()) {
        double value = 0;
        if (!m_pEdit->GetDouble(value, false))
            return 0;
        return first([value](CFStringRef text) { return CFStringGetDoubleValue(text) == value; });
    }
    if (m_pEdit->IsIntEdit()) {
        SInt32 value = 0;
        if (!m_pEdit->GetInt(value, false))
            return 0;
        return first([value](CFStringRef text) { return CFStringGetIntValue(text) == value; });
    }
    // The text is read without its suffix and must then match an item exactly, including case.
    TQXString value;
    if (!m_pEdit->GetText(value, false))
        return 0;
    CFStringRef wanted = value;
    return first([wanted](CFStringRef text) { return CFStringCompare(text, wanted, 0) == kCFCompareEqualTo; });
}

OSStatus TQXPopupButton::HandleControlTrack(EventHandlerCallRef, EventRef)
{
    if (!m_pEdit)
        return eventNotHandledErr;
    MenuRef menu = GetMenuHandle();
    if (!menu)
        return eventNotHandledErr;
    // In this mode the field is not consulted: old marks are removed and the current item stays as
    // it is.
    if (m_fNonCheckMark || ::CountMenuItems(menu) == 0) {
        CheckAllMenu(false);
        return eventNotHandledErr;
    }
    const MenuItemIndex item = FindFieldItem(menu);
    // Marks from an earlier opening are cleared first, so at most the matching item ends up
    // checked. Without a match the control value is not touched.
    CheckAllMenu(false);
    if (item) {
        SetValue(item);
        CheckMenuItem(menu, item, true);
    }
    return eventNotHandledErr;
}

OSStatus TQXPopupButton::HandleControlHit(EventHandlerCallRef, EventRef)
{
    if (!m_pEdit)
        return eventNotHandledErr;
    TQXString text;
    // By the time of the hit the control value is already the chosen item. The casts on the null
    // format and on the text pick the CFStringRef overloads over the const char* ones.
    if (GetMenuItemText(MenuItemIndex(GetValue()), text) == noErr) {
        if (m_pEdit->IsDoubleEdit())
            m_pEdit->SetDouble(CFStringGetDoubleValue(text), static_cast<CFStringRef>(nullptr));
        else if (m_pEdit->IsIntEdit())
            m_pEdit->SetInt(UInt32(CFStringGetIntValue(text)));
        else
            m_pEdit->SetText(static_cast<CFStringRef>(text));
    }
    ControlRef field = m_pEdit->GetControlRef();
    WindowRef owner = field ? ::GetControlOwner(field) : nullptr;
    // SetText sends no notify of its own, so this command is how the window learns of a picked
    // text. It names the field as its source, with command ID 0 if the field's ID cannot be read.
    if (m_fSendChangedEditNotify && owner) {
        UInt32 uCommandID = 0;
        if (GetControlCommandID(field, &uCommandID) != noErr)
            uCommandID = 0;
        TQXCarbonEvent command;
        command.SendEventCommand(GetWindowEventTarget(owner), field, uCommandID, TQXEditText::kNotifyChanged,
                                 nullptr);
    }
    return eventNotHandledErr;
}
