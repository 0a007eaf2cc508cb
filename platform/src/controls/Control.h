// The control record and the table of behaviour each kind provides. A kind
// is a ControlDef; new kinds (edit text, little arrows, popups) add a def and
// a Create function, and get hit testing, tracking, drawing, focus and keys
// through the same events as the kinds here.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "events/HIObject.h"
#include "events/PropertyStore.h"
#include "platform/Controls.h"

struct ControlDef {
    OSType kind;
    // The part under a local point, for a visible, enabled, active control.
    ControlPartCode (*hitTest)(ControlRef control, Point where);
    void (*draw)(ControlRef control);
    // The click ended in `part`; auto-toggling kinds change their value here.
    void (*hit)(ControlRef control, ControlPartCode part);
    // The focus part the control takes when asked for `part` (next, previous
    // or a part of its own); kControlFocusNoPart refuses. Null: never focused.
    ControlPartCode (*setFocus)(ControlRef control, ControlFocusPart part);
    ControlPartCode (*key)(ControlRef control, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers);
    bool embeds;
    // Tags the kind interprets itself; errDataNotSupported leaves a tag to
    // the common store of bytes.
    OSStatus (*setData)(ControlRef control, ControlPartCode part, OSType tag, Size size, const void* data) = nullptr;
    OSStatus (*getData)(ControlRef control, ControlPartCode part, OSType tag, Size bufferSize, void* buffer,
                        Size* actualSize) = nullptr;
    // Draws itself anew when it takes or loses the focus (a focus ring).
    bool drawsFocus = false;
};

// What a kind keeps beyond the common record (a popup's menu, an edit
// field's text); it goes with the control.
struct ControlKindState {
    virtual ~ControlKindState() = default;
};

struct OpaqueControlRef : OpaqueHIObjectRef {
    OpaqueControlRef() : OpaqueHIObjectRef(Kind::Control) {}
    ~OpaqueControlRef() override;

    const ControlDef* def = nullptr;
    WindowRef window = nullptr;
    ControlRef parent = nullptr;
    std::vector<ControlRef> children;

    Rect bounds = {0, 0, 0, 0};
    SInt32 value = 0, minimum = 0, maximum = 0, viewSize = 0;
    bool visible = true, enabled = true, active = true;
    bool autoToggle = false;
    ControlPartCode hilite = kControlNoPart;
    ControlPartCode focusPart = kControlNoPart;
    ControlFeatures features = 0;

    CFStringRef title = nullptr;
    UInt32 commandID = 0;
    ControlID id = {0, 0};
    SInt32 refCon = 0;

    PropertyStore properties;
    std::map<std::pair<ControlPartCode, OSType>, std::vector<UInt8>> data;
    HMHelpContentRec help{};
    bool hasHelp = false;
    std::unique_ptr<ControlKindState> kindState;
};

bool IsLiveControl(ControlRef control);
// Makes a control of the kind embedded in the window's root control (the
// root itself when the window has none yet).
OSStatus NewControl(WindowRef window, const Rect* bounds, const ControlDef* def, ControlRef* outControl);
// Dispose events for the control and everything embedded in it, innermost
// first, then the memory.
void DestroyControlTree(ControlRef control);
OSStatus ControlStandardHandler(EventHandlerCallRef call, EventRef event, void* owner);
// Every control of the window's tree, depth first, root first.
std::vector<ControlRef> ControlsOf(WindowRef window);
// Paints the control's area in the window's background colour.
void EraseControlArea(ControlRef control);
