// Controls: rectangles in a window with a kind, a 32-bit value in a range, a
// title, IDs, properties, tagged data and an event target. Controls nest
// (embedding), the window's root control at the top. A click turns into the
// control events hit test, track and hit, and then into the command event of
// a control that has a command ID.
#pragma once

#include "platform/CFBase.h"
#include "platform/Drawing.h"
#include "platform/Events.h"
#include "platform/Windows.h"

typedef SInt16 ControlPartCode;
typedef SInt16 ControlFocusPart;
typedef UInt16 ControlSize;
typedef UInt32 ControlFeatures;

struct ControlID {
    OSType signature;
    SInt32 id;
};

struct ControlKind {
    OSType signature;
    OSType kind;
};

constexpr OSType kControlKindSignatureApple = FOUR_CHAR_CODE("appl");
constexpr OSType kControlKindRoot = FOUR_CHAR_CODE("root");
constexpr OSType kControlKindPushButton = FOUR_CHAR_CODE("push");
constexpr OSType kControlKindCheckBox = FOUR_CHAR_CODE("cbox");
constexpr OSType kControlKindBevelButton = FOUR_CHAR_CODE("bevl");
constexpr OSType kControlKindUserPane = FOUR_CHAR_CODE("upan");

inline constexpr ControlPartCode kControlNoPart = 0;
inline constexpr ControlPartCode kControlEntireControl = 0;
inline constexpr ControlPartCode kControlEditTextPart = 5;
inline constexpr ControlPartCode kControlButtonPart = 10;
inline constexpr ControlPartCode kControlCheckBoxPart = 11;
inline constexpr ControlPartCode kControlUpButtonPart = 20;
inline constexpr ControlPartCode kControlDownButtonPart = 21;
inline constexpr ControlPartCode kControlIndicatorPart = 129;
inline constexpr ControlPartCode kControlDisabledPart = 254;
inline constexpr ControlPartCode kControlInactivePart = 255;

inline constexpr ControlFocusPart kControlFocusNoPart = 0;
inline constexpr ControlFocusPart kControlFocusNextPart = -1;
inline constexpr ControlFocusPart kControlFocusPrevPart = -2;

inline constexpr ControlFeatures kControlSupportsEmbedding = 1u << 1;
inline constexpr ControlFeatures kControlSupportsFocus = 1u << 2;
inline constexpr ControlFeatures kControlGetsFocusOnClick = 1u << 8;

inline constexpr ControlSize kControlSizeNormal = 0;
inline constexpr ControlSize kControlSizeSmall = 1;
inline constexpr ControlSize kControlSizeLarge = 2;
inline constexpr ControlSize kControlSizeMini = 3;

// Control data tags that every kind stores; kinds may add their own.
constexpr OSType kControlFontStyleTag = FOUR_CHAR_CODE("font");
constexpr OSType kControlSizeTag = FOUR_CHAR_CODE("size");

inline constexpr OSStatus errDataNotSupported = -30583;
inline constexpr OSStatus errControlPropertyNotFound = -5603;
inline constexpr OSStatus errControlIsNotEmbedder = -30582;
inline constexpr OSStatus errInvalidControlPtr = -30589;

inline constexpr SInt16 kControlUseFontMask = 0x0001;
inline constexpr SInt16 kControlUseFaceMask = 0x0002;
inline constexpr SInt16 kControlUseSizeMask = 0x0004;
inline constexpr SInt16 kControlUseForeColorMask = 0x0008;
inline constexpr SInt16 kControlUseBackColorMask = 0x0010;
inline constexpr SInt16 kControlUseModeMask = 0x0020;
inline constexpr SInt16 kControlUseJustMask = 0x0040;

struct ControlFontStyleRec {
    SInt16 flags;
    SInt16 font;
    SInt16 size;
    SInt16 style;
    SInt16 mode;
    SInt16 just;
    RGBColor foreColor;
    RGBColor backColor;
};
static_assert(sizeof(ControlFontStyleRec) == 24);

typedef void (*ControlActionProcPtr)(ControlRef theControl, ControlPartCode partCode);
typedef ControlActionProcPtr ControlActionUPP;

// ---------------------------------------------------------------- creation
OSStatus CreateRootControl(WindowRef inWindow, ControlRef* outControl);
OSStatus GetRootControl(WindowRef inWindow, ControlRef* outControl);
OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl);
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl);
// A push bevel, or a toggling one with behavior 0x0100; content, when given,
// is a ControlButtonContentInfo (Buttons.h). Thickness and the menu
// arguments are accepted and not used: bevel buttons have no menus here.
OSStatus CreateBevelButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 thickness,
                                  UInt16 behavior, const void* content, SInt16 menuID, UInt16 menuBehavior,
                                  UInt16 menuPlacement, ControlRef* outControl);
OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, ControlFeatures features,
                               ControlRef* outControl);
// Sends kEventControlDispose to the control and to each embedded control,
// innermost first, then frees them with their targets.
void DisposeControl(ControlRef theControl);
Boolean IsValidControlHandle(ControlRef theControl);

// ---------------------------------------------------------------- identity
OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind);
OSStatus GetControlID(ControlRef inControl, ControlID* outID);
OSStatus SetControlID(ControlRef inControl, const ControlID* inID);
// Searches the whole embedding tree of the window, depth first.
OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl);
OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID);
OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID);
EventTargetRef GetControlEventTarget(ControlRef inControl);
WindowRef GetControlOwner(ControlRef inControl);
HIObjectRef HIObjectFromControl(ControlRef inControl);
SInt32 GetControlReference(ControlRef theControl);
void SetControlReference(ControlRef theControl, SInt32 data);

// ---------------------------------------------------------------- value
// The value is kept within minimum and maximum; a minimum above the maximum
// raises the maximum with it, and the other way round.
SInt32 GetControl32BitValue(ControlRef theControl);
void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
SInt32 GetControl32BitMinimum(ControlRef theControl);
void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
SInt32 GetControl32BitMaximum(ControlRef theControl);
void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);
SInt32 GetControlViewSize(ControlRef theControl);
void SetControlViewSize(ControlRef theControl, SInt32 newViewSize);

OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString);
OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString);
void SetControlTitle(ControlRef theControl, ConstStr255Param title);
void GetControlTitle(ControlRef theControl, Str255 title);

// ---------------------------------------------------------------- state
// Visible, enabled and active are each the control's own flag and that of
// every control it is embedded in.
OSStatus SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw);
void ShowControl(ControlRef theControl);
void HideControl(ControlRef theControl);
Boolean IsControlVisible(ControlRef inControl);
OSStatus EnableControl(ControlRef inControl);
OSStatus DisableControl(ControlRef inControl);
Boolean IsControlEnabled(ControlRef inControl);
OSStatus ActivateControl(ControlRef inControl);
OSStatus DeactivateControl(ControlRef inControl);
Boolean IsControlActive(ControlRef inControl);
void HiliteControl(ControlRef theControl, ControlPartCode hiliteState);
ControlPartCode GetControlHilite(ControlRef theControl);

// ---------------------------------------------------------------- geometry
// Bounds are in the owning window's local coordinates; moving and resizing
// take embedded controls along and erase and redraw a visible control.
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);

// ---------------------------------------------------------------- embedding
OSStatus EmbedControl(ControlRef inControl, ControlRef inContainer);
OSStatus GetSuperControl(ControlRef inControl, ControlRef* outParent);
OSStatus CountSubControls(ControlRef inControl, UInt16* outNumChildren);
// 1-based.
OSStatus GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl);

// ---------------------------------------------------------------- properties
OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 propertySize,
                            const void* propertyData);
OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 bufferSize,
                            UInt32* actualSize, void* propertyBuffer);
OSStatus GetControlPropertySize(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32* size);
OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag);

// Tagged data per part. A kind may interpret a tag; any other tag is kept as
// bytes and read back as written. Reading needs a buffer of the stored size
// (errDataNotSupported for a tag never set).
OSStatus SetControlData(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size inSize,
                        const void* inData);
OSStatus GetControlData(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size inBufferSize,
                        void* inBuffer, Size* outActualSize);
OSStatus GetControlDataSize(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size* outMaxSize);
OSStatus SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle);

// ---------------------------------------------------------------- drawing
// Draws the control and its embedded controls now (kEventControlDraw),
// clipped to the port's clip; nothing for a hidden control.
void Draw1Control(ControlRef theControl);

// ---------------------------------------------------------------- input
// The part under a local point, through kEventControlHitTest; kControlNoPart
// for a hidden, disabled or inactive control.
ControlPartCode TestControl(ControlRef theControl, Point testPoint);
// The innermost visible control under the point.
ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart);
// The whole click: hit test, track, hit, and then the command event if the
// control has a command ID and no handler answered the hit without passing
// it on to the control's own hit behaviour. Returns the part the mouse was
// released in.
ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers inModifiers,
                                   ControlActionUPP inAction);
ControlPartCode HandleControlKey(ControlRef inControl, SInt16 inKeyCode, SInt16 inCharCode,
                                 EventModifiers inModifiers);
OSStatus HandleControlSetCursor(ControlRef control, Point localPoint, EventModifiers modifiers,
                                Boolean* cursorWasSet);

// ---------------------------------------------------------------- focus
// The focus moves by kEventControlSetFocusPart: the old control receives
// kControlFocusNoPart, the new one the part asked for, and its handler writes
// the part it took into kEventParamControlPart.
OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart);
OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl);
OSStatus ClearKeyboardFocus(WindowRef inWindow);
OSStatus AdvanceKeyboardFocus(WindowRef inWindow);
OSStatus ReverseKeyboardFocus(WindowRef inWindow);

// ---------------------------------------------------------------- help tags
typedef SInt16 HMTagDisplaySide;
typedef OSType HMContentType;

inline constexpr HMTagDisplaySide kHMDefaultSide = 0;
inline constexpr HMTagDisplaySide kHMOutsideTopScriptAligned = 1;
inline constexpr HMTagDisplaySide kHMOutsideLeftCenterAligned = 2;
inline constexpr HMTagDisplaySide kHMOutsideBottomScriptAligned = 3;
inline constexpr HMTagDisplaySide kHMOutsideRightCenterAligned = 4;

constexpr HMContentType kHMNoContent = FOUR_CHAR_CODE("none");
constexpr HMContentType kHMCFStringContent = FOUR_CHAR_CODE("cfst");
constexpr HMContentType kHMPascalStrContent = FOUR_CHAR_CODE("pstr");

inline constexpr SInt32 kMacHelpVersion = 3;
inline constexpr SInt32 kHMMinimumContentIndex = 0;
inline constexpr SInt32 kHMMaximumContentIndex = 1;

struct HMHelpContent {
    HMContentType contentType;
    union {
        CFStringRef tagCFString;
        Str255 tagString;
    } u;
};

struct HMHelpContentRec {
    SInt32 version;
    Rect absHotRect;
    HMTagDisplaySide tagSide;
    HMHelpContent content[2];
};

// The control keeps its own references to the strings. A record with no
// content in both slots removes the tag.
OSStatus HMSetControlHelpContent(ControlRef inControl, const HMHelpContentRec* inContent);
// The strings in the copy are the control's; the caller does not release them.
OSStatus HMGetControlHelpContent(ControlRef inControl, HMHelpContentRec* outContent);
