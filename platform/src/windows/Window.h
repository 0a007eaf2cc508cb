// The window record, and what the event loop asks of windows.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "events/HIObject.h"
#include "events/PropertyStore.h"
#include "platform/Windows.h"

struct OpaqueWindowPtr : OpaqueHIObjectRef {
    OpaqueWindowPtr() : OpaqueHIObjectRef(Kind::Window) {}
    ~OpaqueWindowPtr() override;

    WindowClass windowClass = kDocumentWindowClass;
    WindowAttributes attributes = 0;
    Rect bounds = {0, 0, 0, 0};  // content, screen coordinates
    bool visible = false;
    CFStringRef title = nullptr;
    CGrafPtr port = nullptr;
    RgnHandle update = nullptr;  // local coordinates
    int updating = 0;            // BeginUpdate nesting
    ControlRef root = nullptr;
    ControlRef focus = nullptr;
    RGBColor background = {0xECEC, 0xECEC, 0xECEC};
    PropertyStore properties;
    bool disposing = false;
};

// Windows in the order they were created; the front window is the last
// visible one selected.
std::vector<WindowRef>& WindowList();
bool IsLiveWindow(WindowRef window);
// Sends kEventWindowUpdate to one visible window with a pending update.
bool SendOneWindowUpdate();
// Shows whatever was drawn into window ports since the last flush.
void FlushDirtyWindows();
OSStatus WindowStandardHandler(EventHandlerCallRef call, EventRef event, void* owner);
