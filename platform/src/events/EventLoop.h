// The loop's internals shared by the event, window and control areas.
#pragma once

#include "platform/Backend.h"
#include "platform/Events.h"

// What the latest raw input left behind: modifiers, button, mouse position.
struct InputState {
    UInt32 modifiers = 0;
    bool buttonDown = false;
    WindowRef window = nullptr;
    Point where = {0, 0};  // local to window
};
InputState& CurrentInputState();

// Fires every timer due at the current time, earliest first.
void FireDueTimers();
// kEventDurationForever when no timer is armed.
EventTime NextTimerFireTime();

// Input held back by a tracking loop comes before the backend's.
bool TakeRawInput(EventTime deadline, RawInput* out);
void DeferRawInput(const RawInput& input);
bool RawInputExhausted();
void NoteRawInput(const RawInput& input);
// Turns raw input into mouse or keyboard events and sends them to the window.
void DispatchRawInput(const RawInput& input);

// Sends the most urgent queued event to its target; false when empty.
bool DispatchOneQueuedEvent();
bool QueueIsEmpty();
