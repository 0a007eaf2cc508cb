// TQXPopupButton: the items of a popup button's menu, and an optional
// coupling to a numeric edit field: when the menu opens, the item equal to
// the field's value is checked and chosen; a chosen item is written into the
// field. The platform's own popup tracking always runs; this class only
// prepares the menu before it and reads the choice after it.
//
// The control's value is the 1-based chosen item; the current-selection
// calls count from 0.
#pragma once

#include "platform/Carbon.h"
#include "tqxControlBase.h"
#include "tqxEditText.h"
#include "tqxString.h"

class TQXPopupButton : public TQXControlImpl {
public:
    explicit TQXPopupButton(ControlRef refControl);
    ~TQXPopupButton() override;

    // The value is set to itself again and every check mark cleared.
    void Attach(ControlRef refControl) override;
    // fSendChangedEditNotify: a written item is reported to the field's
    // window as a typed change would be.
    virtual void SetEditControl(TQXEditText* pEdit, Boolean fNonCheckMark, Boolean fSendChangedEditNotify);

    OSStatus InstallSelf(EventTargetRef refTarget) override;

    MenuRef GetMenuHandle() const { return GetControlPopupMenuHandle(m_hctrl); }
    UInt16 CountMenuItems() const;
    // Both keep the control's maximum at the item count.
    OSStatus AppendMenuItemText(CFStringRef inString, MenuItemAttributes inAttributes, MenuCommand inCommandID,
                                MenuItemIndex* outNewItem);
    OSStatus DeleteMenuItems(MenuItemIndex inFirstItem, ItemCount inNumItems);
    void ResetContent();
    // Returns the selection the platform kept, which stays within the range.
    SInt32 SetCurSel(SInt32 nIndex);
    SInt32 GetCurSel() const { return GetValue() - 1; }
    OSStatus GetMenuItemText(MenuItemIndex uItem, TQXString& strString);
    // Sets or clears the mark of every item, submenus included; paramErr
    // without a menu.
    OSStatus CheckAllMenu(Boolean fCheck);

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;
    virtual OSStatus HandleControlTrack(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleControlHit(EventHandlerCallRef refHandlerCall, EventRef refEvent);

    // The first item, from 1, whose text equals the field's value; 0 when the
    // value cannot be read or nothing matches.
    MenuItemIndex FindFieldItem(MenuRef menu);

    TQXEditText* m_pEdit;
    Boolean m_fSendChangedEditNotify;
    Boolean m_fNonCheckMark;
};
