// Events, event targets and handler chains, queues, the event loop and its
// timers.
//
// An event is a reference-counted bag of typed parameters with a class, a kind
// and a time. Every window, control, menu and the application own a target;
// a target holds a chain of handlers, newest first, that ends in the target's
// standard handler. Sending runs the chain now; posting queues the event for
// a later turn of the loop. All time is the backend's clock, in seconds.
#pragma once

#include "platform/MacTypes.h"

typedef double EventTime;
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;

inline constexpr EventTime kEventDurationSecond = 1.0;
inline constexpr EventTime kEventDurationMillisecond = 0.001;
inline constexpr EventTime kEventDurationNoWait = 0.0;
inline constexpr EventTime kEventDurationForever = -1.0;

typedef OSType EventParamName;
typedef OSType EventParamType;
typedef UInt32 EventAttributes;
typedef SInt16 EventPriority;
typedef UInt16 EventModifiers;
typedef UInt16 EventMouseButton;

inline constexpr EventAttributes kEventAttributeNone = 0;
inline constexpr EventAttributes kEventAttributeUserEvent = 1;

inline constexpr EventPriority kEventPriorityLow = 0;
inline constexpr EventPriority kEventPriorityStandard = 1;
inline constexpr EventPriority kEventPriorityHigh = 2;

struct EventTypeSpec {
    UInt32 eventClass;
    UInt32 eventKind;
};

struct OpaqueEventRef;
typedef OpaqueEventRef* EventRef;
struct OpaqueEventTargetRef;
typedef OpaqueEventTargetRef* EventTargetRef;
struct OpaqueEventHandlerRef;
typedef OpaqueEventHandlerRef* EventHandlerRef;
struct OpaqueEventHandlerCallRef;
typedef OpaqueEventHandlerCallRef* EventHandlerCallRef;
struct OpaqueEventQueueRef;
typedef OpaqueEventQueueRef* EventQueueRef;
struct OpaqueEventLoopRef;
typedef OpaqueEventLoopRef* EventLoopRef;
struct OpaqueDragRef;
typedef OpaqueDragRef* DragRef;
struct OpaqueEventLoopTimerRef;
typedef OpaqueEventLoopTimerRef* EventLoopTimerRef;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData);
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);

// Callback wrappers are the function pointers themselves here.
typedef EventHandlerProcPtr EventHandlerUPP;
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}
inline OSStatus InvokeEventHandlerUPP(EventHandlerCallRef call, EventRef event, void* userData, EventHandlerUPP upp)
{
    return upp(call, event, userData);
}
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

// ---------------------------------------------------------------- status codes
inline constexpr OSStatus errAECoercionFail = -1700;
inline constexpr OSStatus eventAlreadyPostedErr = -9860;
inline constexpr OSStatus eventTargetBusyErr = -9861;
inline constexpr OSStatus eventClassInvalidErr = -9862;
inline constexpr OSStatus eventClassIncorrectErr = -9864;
inline constexpr OSStatus eventHandlerAlreadyInstalledErr = -9866;
inline constexpr OSStatus eventInternalErr = -9868;
inline constexpr OSStatus eventKindIncorrectErr = -9869;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventLoopTimedOutErr = -9875;
inline constexpr OSStatus eventLoopQuitErr = -9876;
inline constexpr OSStatus eventNotInQueueErr = -9877;

// ---------------------------------------------------------------- classes
constexpr UInt32 kEventClassMouse = FOUR_CHAR_CODE("mous");
constexpr UInt32 kEventClassKeyboard = FOUR_CHAR_CODE("keyb");
constexpr UInt32 kEventClassTextInput = FOUR_CHAR_CODE("text");
constexpr UInt32 kEventClassApplication = FOUR_CHAR_CODE("appl");
constexpr UInt32 kEventClassMenu = FOUR_CHAR_CODE("menu");
constexpr UInt32 kEventClassWindow = FOUR_CHAR_CODE("wind");
constexpr UInt32 kEventClassControl = FOUR_CHAR_CODE("cntl");
constexpr UInt32 kEventClassCommand = FOUR_CHAR_CODE("cmds");

// ---------------------------------------------------------------- kinds
inline constexpr UInt32 kEventMouseDown = 1;
inline constexpr UInt32 kEventMouseUp = 2;
inline constexpr UInt32 kEventMouseMoved = 5;
inline constexpr UInt32 kEventMouseDragged = 6;
inline constexpr UInt32 kEventMouseWheelMoved = 10;

inline constexpr UInt32 kEventRawKeyDown = 1;
inline constexpr UInt32 kEventRawKeyRepeat = 2;
inline constexpr UInt32 kEventRawKeyUp = 3;
inline constexpr UInt32 kEventRawKeyModifiersChanged = 4;

inline constexpr UInt32 kEventWindowUpdate = 1;
inline constexpr UInt32 kEventWindowDrawContent = 2;
inline constexpr UInt32 kEventWindowActivated = 5;
inline constexpr UInt32 kEventWindowDeactivated = 6;
inline constexpr UInt32 kEventWindowShown = 24;
inline constexpr UInt32 kEventWindowHidden = 25;
inline constexpr UInt32 kEventWindowBoundsChanged = 27;
inline constexpr UInt32 kEventWindowCursorChange = 40;
inline constexpr UInt32 kEventWindowClose = 72;
inline constexpr UInt32 kEventWindowClosed = 73;
inline constexpr UInt32 kEventWindowFocusAcquired = 200;
inline constexpr UInt32 kEventWindowFocusRelinquish = 201;

inline constexpr UInt32 kEventControlHit = 1;
inline constexpr UInt32 kEventControlHitTest = 3;
inline constexpr UInt32 kEventControlDraw = 4;
inline constexpr UInt32 kEventControlSetFocusPart = 7;
inline constexpr UInt32 kEventControlGetFocusPart = 8;
inline constexpr UInt32 kEventControlActivate = 9;
inline constexpr UInt32 kEventControlDeactivate = 10;
inline constexpr UInt32 kEventControlSetCursor = 11;
inline constexpr UInt32 kEventControlClick = 13;
inline constexpr UInt32 kEventControlTrack = 51;
inline constexpr UInt32 kEventControlValueFieldChanged = 151;
inline constexpr UInt32 kEventControlBoundsChanged = 154;
inline constexpr UInt32 kEventControlInitialize = 1000;
inline constexpr UInt32 kEventControlDispose = 1001;

inline constexpr UInt32 kEventCommandProcess = 1;
inline constexpr UInt32 kEventCommandUpdateStatus = 2;

// ---------------------------------------------------------------- parameters
constexpr EventParamName kEventParamDirectObject = FOUR_CHAR_CODE("----");
constexpr EventParamName kEventParamPostTarget = FOUR_CHAR_CODE("ptrg");
constexpr EventParamName kEventParamKeyModifiers = FOUR_CHAR_CODE("kmod");
constexpr EventParamName kEventParamKeyCode = FOUR_CHAR_CODE("kcod");
constexpr EventParamName kEventParamKeyMacCharCodes = FOUR_CHAR_CODE("kchr");
constexpr EventParamName kEventParamMouseLocation = FOUR_CHAR_CODE("mloc");
constexpr EventParamName kEventParamWindowMouseLocation = FOUR_CHAR_CODE("wmou");
constexpr EventParamName kEventParamMouseButton = FOUR_CHAR_CODE("mbtn");
constexpr EventParamName kEventParamClickCount = FOUR_CHAR_CODE("ccnt");
constexpr EventParamName kEventParamMouseWheelAxis = FOUR_CHAR_CODE("mwax");
constexpr EventParamName kEventParamMouseWheelDelta = FOUR_CHAR_CODE("mwdl");
constexpr EventParamName kEventParamWindowRef = FOUR_CHAR_CODE("wind");
constexpr EventParamName kEventParamControlRef = FOUR_CHAR_CODE("ctrl");
constexpr EventParamName kEventParamControlPart = FOUR_CHAR_CODE("cprt");
constexpr EventParamName kEventParamControlFocusEverything = FOUR_CHAR_CODE("cfev");
constexpr EventParamName kEventParamRgnHandle = FOUR_CHAR_CODE("rgnh");
constexpr EventParamName kEventParamCurrentBounds = FOUR_CHAR_CODE("crct");
constexpr EventParamName kEventParamPreviousBounds = FOUR_CHAR_CODE("prct");

// ---------------------------------------------------------------- types
constexpr EventParamType typeWildCard = FOUR_CHAR_CODE("****");
constexpr EventParamType typeBoolean = FOUR_CHAR_CODE("bool");
constexpr EventParamType typeChar = FOUR_CHAR_CODE("TEXT");
constexpr EventParamType typeSInt16 = FOUR_CHAR_CODE("shor");
constexpr EventParamType typeSInt32 = FOUR_CHAR_CODE("long");
constexpr EventParamType typeUInt32 = FOUR_CHAR_CODE("magn");
constexpr EventParamType typeSInt64 = FOUR_CHAR_CODE("comp");
constexpr EventParamType typeUInt64 = FOUR_CHAR_CODE("ucom");
constexpr EventParamType typeIEEE32BitFloatingPoint = FOUR_CHAR_CODE("sing");
constexpr EventParamType typeIEEE64BitFloatingPoint = FOUR_CHAR_CODE("doub");
constexpr EventParamType typeQDPoint = FOUR_CHAR_CODE("QDpt");
constexpr EventParamType typeQDRectangle = FOUR_CHAR_CODE("qdrt");
constexpr EventParamType typeQDRgnHandle = FOUR_CHAR_CODE("rgnh");
constexpr EventParamType typeHIPoint = FOUR_CHAR_CODE("hipt");
constexpr EventParamType typeHISize = FOUR_CHAR_CODE("hisz");
constexpr EventParamType typeHIRect = FOUR_CHAR_CODE("hirc");
constexpr EventParamType typeWindowRef = FOUR_CHAR_CODE("wind");
constexpr EventParamType typeControlRef = FOUR_CHAR_CODE("ctrl");
constexpr EventParamType typeMenuRef = FOUR_CHAR_CODE("menu");
constexpr EventParamType typeEventTargetRef = FOUR_CHAR_CODE("etrg");
constexpr EventParamType typeEventRef = FOUR_CHAR_CODE("evrf");
constexpr EventParamType typeHICommand = FOUR_CHAR_CODE("hcmd");
constexpr EventParamType typeControlPartCode = FOUR_CHAR_CODE("cprt");
constexpr EventParamType typeDragRef = FOUR_CHAR_CODE("drag");
constexpr EventParamType typeMouseButton = FOUR_CHAR_CODE("mbtn");
constexpr EventParamType typeMouseWheelAxis = FOUR_CHAR_CODE("mwax");
inline constexpr UInt16 kEventMouseWheelAxisX = 0;
inline constexpr UInt16 kEventMouseWheelAxisY = 1;
constexpr EventParamType typeCFStringRef = FOUR_CHAR_CODE("cfst");

// ---------------------------------------------------------------- modifiers
inline constexpr UInt32 cmdKey = 0x0100;
inline constexpr UInt32 shiftKey = 0x0200;
inline constexpr UInt32 alphaLock = 0x0400;
inline constexpr UInt32 optionKey = 0x0800;
inline constexpr UInt32 controlKey = 0x1000;

// ---------------------------------------------------------------- commands
struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
struct OpaqueWindowPtr;
typedef OpaqueWindowPtr* WindowRef;
struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;
struct OpaqueHIObjectRef;
typedef OpaqueHIObjectRef* HIObjectRef;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuCommand;

inline constexpr UInt32 kHICommandFromMenu = 1;
inline constexpr UInt32 kHICommandFromControl = 2;
inline constexpr UInt32 kHICommandFromWindow = 4;

constexpr UInt32 kHICommandOK = FOUR_CHAR_CODE("ok  ");
constexpr UInt32 kHICommandCancel = FOUR_CHAR_CODE("not!");
constexpr UInt32 kHICommandClose = FOUR_CHAR_CODE("clos");
constexpr UInt32 kHICommandUndo = FOUR_CHAR_CODE("undo");
constexpr UInt32 kHICommandRedo = FOUR_CHAR_CODE("redo");
constexpr UInt32 kHICommandCut = FOUR_CHAR_CODE("cut ");
constexpr UInt32 kHICommandCopy = FOUR_CHAR_CODE("copy");
constexpr UInt32 kHICommandPaste = FOUR_CHAR_CODE("past");
constexpr UInt32 kHICommandClear = FOUR_CHAR_CODE("clea");
constexpr UInt32 kHICommandSelectAll = FOUR_CHAR_CODE("sall");

// Two-byte packing keeps the menu item index right after the source. The
// source is a pointer, so the record is 14 bytes on a 32-bit build and 18 on
// a 64-bit one; code sizes it with sizeof, never with a literal.
#pragma pack(push, 2)
struct HICommand {
    UInt32 attributes;
    UInt32 commandID;
    struct {
        MenuRef menuRef;
        MenuItemIndex menuItemIndex;
    } menu;
};

struct HICommandExtended {
    UInt32 attributes;
    UInt32 commandID;
    union {
        ControlRef control;
        WindowRef window;
        HIObjectRef object;
        struct {
            MenuRef menuRef;
            MenuItemIndex menuItemIndex;
        } menu;
    } source;
};
#pragma pack(pop)

static_assert(offsetof(HICommandExtended, commandID) == 4);
static_assert(offsetof(HICommandExtended, source) == 8);
static_assert(sizeof(HICommandExtended) == 8 + sizeof(void*) + 2);
static_assert(sizeof(HICommand) == sizeof(HICommandExtended));

// Windows, controls and menus are all objects with an event target.
EventTargetRef HIObjectGetEventTarget(HIObjectRef inObject);

// ---------------------------------------------------------------- events
OSStatus CreateEvent(const void* inAllocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent);
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
UInt32 GetEventRetainCount(EventRef inEvent);
EventRef CopyEvent(EventRef inOther);

UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);
OSStatus SetEventTime(EventRef inEvent, EventTime inTime);
EventAttributes GetEventAttributes(EventRef inEvent);

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                           const void* inDataPtr);
// With typeWildCard any actual type is accepted. The actual type and size
// outputs may be null; so may outData, to ask for the size alone. A buffer
// smaller than the parameter is refused (paramErr) rather than filled with a
// truncated value. A missing parameter gives eventParameterNotFoundErr, one of
// another type errAECoercionFail.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize,
                           void* outData);
OSStatus RemoveEventParameter(EventRef inEvent, EventParamName inName);

// The clock of the backend: virtual in the headless one.
EventTime GetCurrentEventTime();
// Modifier keys held with the latest input event.
UInt32 GetCurrentEventKeyModifiers();
UInt32 GetCurrentKeyModifiers();
UInt32 EventTimeToTicks(EventTime inTime);
EventTime TicksToEventTime(UInt32 inTicks);
UInt32 TickCount();

// ---------------------------------------------------------------- handlers
EventTargetRef GetApplicationEventTarget();
// The target raw input events are sent to before they reach a window.
EventTargetRef GetEventDispatcherTarget();

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
OSStatus InstallApplicationEventHandler(EventHandlerUPP inHandler, UInt32 inNumTypes, const EventTypeSpec* inList,
                                        void* inUserData, EventHandlerRef* outRef);
// Safe at any time, also from inside the handler being removed and after its
// target has gone; paramErr for a reference that was already removed.
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList);
OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList);
// Runs the rest of the chain, down to the target's standard handler, now.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
// Synchronous and re-entrant. A command event that no handler of the target
// takes goes on to the containing target: control, window, application.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

// ---------------------------------------------------------------- queues
EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
// The queue keeps its own reference. An event with kEventParamPostTarget is
// delivered to that target (dropped if the target is gone by then); any
// other to the application target. Higher priorities are served first, equal
// ones in order of posting.
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent);
UInt32 GetNumEventsInQueue(EventQueueRef inQueue);
Boolean IsEventInQueue(EventQueueRef inQueue, EventRef inEvent);
OSStatus FlushEventQueue(EventQueueRef inQueue);

// ---------------------------------------------------------------- the loop
EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();

// Turns the loop: due timers, then one queued event, then pending window
// updates, then raw input, until inTimeout has passed on the clock or the
// loop is told to quit. Returns eventLoopTimedOutErr or eventLoopQuitErr.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
OSStatus QuitEventLoop(EventLoopRef inEventLoop);
// Runs until QuitApplicationEventLoop. A headless backend also returns once
// its input script is used up and nothing is left to do.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();

// Timers fire on the loop's thread whenever the loop or a tracking loop waits.
// A repeating timer's fire times are delay, delay + interval, ... exactly; an
// interval of 0 fires once. A delay of kEventDurationForever waits for
// SetEventLoopTimerNextFireTime.
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay, EventTimerInterval inInterval,
                               EventLoopTimerUPP inTimerProc, void* inTimerData, EventLoopTimerRef* outTimer);
// Safe from inside the timer's own callback.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);
