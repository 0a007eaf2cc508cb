// Popup buttons and bevel button content.
//
// A popup button shows the text of its chosen item and owns a menu. Its value
// is the 1-based index of the chosen item (0: none), its maximum normally the
// item count. A press opens the menu below the button; the enabled item the
// button is released on becomes the value, and the click then ends as every
// click does: hit, then the command event. Released on the button itself,
// the menu stays open for a second press: on the menu it is followed like
// the first, anywhere else (or Escape) closes the menu with no choice. While
// it is open so, Up and Down move the highlight and Return or Enter chooses.
//
// A bevel button shows a picture, an icon or an icon suite centred in it.
// The button does not own a picture or suite it is given; it keeps its own
// reference to an icon.
#pragma once

#include "platform/Controls.h"
#include "platform/Icons.h"
#include "platform/Menus.h"
#include "platform/Pictures.h"

constexpr OSType kControlKindPopupButton = FOUR_CHAR_CODE("popb");
// The part a popup button's hit test and click report.
inline constexpr ControlPartCode kControlMenuPart = 2;

// A menu ID of kControlPopupButtonNoMenuID makes a popup with no menu; any
// other makes an empty menu of that ID that the control owns.
inline constexpr SInt16 kControlPopupButtonNoMenuID = -12345;

// titleWidth 0 draws no title; otherwise the title takes that many pixels on
// the left and the menu part the rest. variableWidth, titleJustification and
// titleStyle are accepted and not used.
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 menuID,
                                  Boolean variableWidth, SInt16 titleWidth, SInt16 titleJustification,
                                  UInt8 titleStyle, ControlRef* outControl);
// Not owned by the caller; null for a control that is not a popup or has no
// menu.
MenuRef GetControlPopupMenuHandle(ControlRef control);
// The control keeps a reference to the menu (releasing the one it had) and
// takes its item count as its maximum.
void SetControlPopupMenuHandle(ControlRef control, MenuRef popupMenu);

// ---------------------------------------------------------------- bevel content
typedef SInt16 ControlContentType;
inline constexpr ControlContentType kControlContentTextOnly = 0;
inline constexpr ControlContentType kControlNoContent = 0;
inline constexpr ControlContentType kControlContentIconSuiteHandle = 129;
inline constexpr ControlContentType kControlContentPictHandle = 131;
inline constexpr ControlContentType kControlContentIconRef = 132;

struct ControlButtonContentInfo {
    ControlContentType contentType;
    union {
        IconSuiteRef iconSuite;
        IconRef iconRef;
        PicHandle picture;
    } u;
};
typedef ControlButtonContentInfo* ControlButtonContentInfoPtr;

// Replaces the content and redraws the button. errDataNotSupported for a
// content kind other than the ones above, errInvalidControlPtr for a control
// that is not a bevel button.
OSStatus SetBevelButtonContentInfo(ControlRef inButton, ControlButtonContentInfoPtr inContent);
OSStatus GetBevelButtonContentInfo(ControlRef inButton, ControlButtonContentInfoPtr outContent);

// The current port's pen, colours and pattern as theme drawing expects them:
// pen normal, black on white.
OSStatus NormalizeThemeDrawingState();
