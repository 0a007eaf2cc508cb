// Windows: a content port, an event target, properties, an invalid region
// that the event loop turns into update events, the embedded controls and the
// keyboard focus among them.
#pragma once

#include "platform/CFBase.h"
#include "platform/Drawing.h"
#include "platform/Events.h"

typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
typedef OSType PropertyCreator;
typedef OSType PropertyTag;
typedef WindowRef WindowPtr;

struct OpaqueDialogPtr;
typedef OpaqueDialogPtr* DialogRef;

inline constexpr WindowClass kAlertWindowClass = 1;
inline constexpr WindowClass kMovableAlertWindowClass = 2;
inline constexpr WindowClass kModalWindowClass = 3;
inline constexpr WindowClass kMovableModalWindowClass = 4;
inline constexpr WindowClass kFloatingWindowClass = 5;
inline constexpr WindowClass kDocumentWindowClass = 6;
inline constexpr WindowClass kPlainWindowClass = 13;

inline constexpr WindowAttributes kWindowNoAttributes = 0;
inline constexpr WindowAttributes kWindowCloseBoxAttribute = 1u << 0;
inline constexpr WindowAttributes kWindowStandardHandlerAttribute = 1u << 25;
inline constexpr WindowAttributes kWindowCompositingAttribute = 1u << 19;

inline constexpr WindowRegionCode kWindowStructureRgn = 32;
inline constexpr WindowRegionCode kWindowContentRgn = 33;
inline constexpr WindowRegionCode kWindowUpdateRgn = 34;

inline constexpr OSStatus errInvalidWindowPtr = -5600;
inline constexpr OSStatus errUnsupportedWindowAttributesForClass = -5601;
inline constexpr OSStatus errWindowDoesNotHaveProxy = -5602;
inline constexpr OSStatus errInvalidWindowProperty = -5603;
inline constexpr OSStatus errWindowPropertyNotFound = -5604;
inline constexpr OSStatus errCouldntSetFocus = -30585;
inline constexpr OSStatus errNoRootControl = -30590;
inline constexpr OSStatus errControlNotFound = -30584;

// contentBounds are in screen coordinates; the content port is that size.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
// Sends kEventWindowClosed, then disposes every control (each receives
// kEventControlDispose), then the window's target with its handlers.
void DisposeWindow(WindowRef window);
Boolean IsValidWindowPtr(WindowRef window);

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
void SelectWindow(WindowRef window);
WindowRef FrontWindow();

EventTargetRef GetWindowEventTarget(WindowRef window);
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
// Structure and content are the same rectangle here (no frame is drawn); the
// update region comes back in screen coordinates.
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode inRegionCode, RgnHandle ioWinRgn);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title);

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 size,
                           const void* buffer);
OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 bufferSize,
                           UInt32* actualSize, void* buffer);
OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32* size);
OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag);

// Rectangles and regions in the window port's local coordinates.
OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);
OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
// Between the two, drawing into the port is limited to the update region,
// which is then empty; EndUpdate flushes what was updated.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
void DrawControls(WindowRef window);
void UpdateControls(WindowRef window, RgnHandle region);

// The window that receives keyboard input. Changing it sends
// kEventWindowFocusRelinquish to the old and kEventWindowFocusAcquired to the
// new one. kUserFocusAuto picks the front window.
inline WindowRef const kUserFocusAuto = reinterpret_cast<WindowRef>(-1);
OSStatus SetUserFocusWindow(WindowRef window);
WindowRef GetUserFocusWindow();

WindowRef GetDialogWindow(DialogRef dialog);
DialogRef GetDialogFromWindow(WindowRef window);

// Waits for the mouse inside a tracking loop: returns at the next mouse event
// or after inTimeout, firing due timers meanwhile. outPt is local to inPort
// (or to the current port when inPort is null).
typedef UInt16 MouseTrackingResult;
inline constexpr MouseTrackingResult kMouseTrackingMouseDown = 1;
inline constexpr MouseTrackingResult kMouseTrackingMouseUp = 2;
inline constexpr MouseTrackingResult kMouseTrackingMouseExited = 3;
inline constexpr MouseTrackingResult kMouseTrackingMouseEntered = 4;
inline constexpr MouseTrackingResult kMouseTrackingMouseDragged = 5;
inline constexpr MouseTrackingResult kMouseTrackingKeyModifiersChanged = 6;
inline constexpr MouseTrackingResult kMouseTrackingUserCancelled = 7;
inline constexpr MouseTrackingResult kMouseTrackingTimedOut = 8;
inline constexpr MouseTrackingResult kMouseTrackingMouseMoved = 9;
typedef UInt32 OptionBits;
inline constexpr OptionBits kTrackMouseLocationOptionDontConsumeMouseUp = 1;
OSStatus TrackMouseLocationWithOptions(CGrafPtr inPort, OptionBits inOptions, EventTimeout inTimeout, Point* outPt,
                                       UInt32* outModifiers, MouseTrackingResult* outResult);
Boolean StillDown();
void GetMouse(Point* mouseLoc);
