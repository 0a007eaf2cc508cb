// The control record: creation and disposal, identity, value, title,
// properties, tagged data, embedding and help content.
#include "controls/Control.h"

#include <algorithm>
#include <cstring>

#include "events/EventTarget.h"
#include "platform/CFString.h"
#include "windows/Window.h"

namespace {

// Parent lookup given to NewEventTarget: it leads from a control to its window's target. The owner
// is checked for life first because its window field is read.
EventTargetRef ControlParent(void* owner)
{
    auto* control = static_cast<ControlRef>(owner);
    return IsLiveControl(control) ? GetWindowEventTarget(control->window) : nullptr;
}

// Tells the control's handlers that it is about to go. If the event cannot be created, the control
// is still destroyed, just without notice.
void SendDispose(ControlRef control)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kEventControlDispose, GetCurrentEventTime(), kEventAttributeNone,
                    &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
    SendEventToEventTarget(event, control->target);
    ReleaseEvent(event);
}

void ReleaseHelp(HMHelpContentRec& help)
{
    // Strings are the one kind of help content this record holds references to; they were retained
    // in HMSetControlHelpContent.
    for (auto& content : help.content)
        if (content.contentType == kHMCFStringContent && content.u.tagCFString)
            CFRelease(content.u.tagCFString);
    help = HMHelpContentRec{};
}

// Takes the control out of its parent's child list and clears the back pointer, keeping both sides
// of the link in step. A root or an already detached control has no parent and passes through
// unchanged.
void Unlink(ControlRef control)
{
    if (IsLiveControl(control->parent)) {
        auto& siblings = control->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
    }
    control->parent = nullptr;
}

// Lists a parent before its children. With A holding B and D, and B holding C, the order is A, B,
// C, D; DestroyControlTree walks it backwards to meet children first.
void CollectTree(ControlRef control, std::vector<ControlRef>& out)
{
    out.push_back(control);
    for (ControlRef child : control->children)
        CollectTree(child, out);
}

// std::clamp needs minimum <= maximum. The two range setters below keep that true by moving the
// other bound along when needed.
void ClampValue(ControlRef control)
{
    control->value = std::clamp(control->value, control->minimum, control->maximum);
}

}  // namespace

OpaqueControlRef::~OpaqueControlRef()
{
    if (title)
        CFRelease(title);
    ReleaseHelp(help);
}

// The guard nearly every entry point starts with. It also asks for the Control kind, so a live
// object of another kind is refused as well.
bool IsLiveControl(ControlRef control)
{
    return IsLiveHIObject(control, OpaqueHIObjectRef::Kind::Control);
}

OSStatus NewControl(WindowRef window, const Rect* bounds, const ControlDef* def, ControlRef* outControl)
{
    // Cleared before the other arguments are checked, so a failed call leaves null in the caller's
    // variable.
    if (outControl)
        *outControl = nullptr;
    if (!IsValidWindowPtr(window) || !bounds || !def || !outControl)
        return paramErr;
    auto* control = new OpaqueControlRef;
    control->def = def;
    control->window = window;
    control->bounds = *bounds;
    control->target = NewEventTarget(control, ControlStandardHandler, ControlParent);
    // The first control made in a window becomes its root; each later one starts as a direct child
    // of the root and is moved deeper with EmbedControl.
    if (window->root) {
        control->parent = window->root;
        window->root->children.push_back(control);
    } else {
        window->root = control;
    }
    *outControl = control;
    return noErr;
}

// Works in two passes: first every control gets its dispose event while the tree is still whole,
// then the records are deleted. The list is taken up front because handlers may change the child
// lists meanwhile.
void DestroyControlTree(ControlRef control)
{
    if (!IsLiveControl(control))
        return;
    // Innermost first; a dispose handler may dispose other controls, so
    // every step checks what is still alive.
    std::vector<ControlRef> tree;
    CollectTree(control, tree);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
        if (IsLiveControl(*it))
            SendDispose(*it);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        ControlRef c = *it;
        if (!IsLiveControl(c))
            continue;
        // A dispose handler may have closed the window too, so it is checked before its fields are
        // touched. Clearing focus and root keeps the window from pointing at a deleted control.
        if (IsLiveWindow(c->window)) {
            if (c->window->focus == c)
                c->window->focus = nullptr;
            if (c->window->root == c)
                c->window->root = nullptr;
        }
        Unlink(c);
        // The collected children were deleted earlier in this loop, so a child still alive joined
        // after the list was taken. It is cut loose so that its parent pointer does not dangle.
        for (ControlRef child : c->children)
            if (IsLiveControl(child))
                child->parent = nullptr;
        delete c;
    }
}

void DisposeControl(ControlRef theControl)
{
    if (!IsLiveControl(theControl))
        return;
    // Erasing needs the control's record, so it has to happen before the tree is destroyed.
    if (IsControlVisible(theControl))
        EraseControlArea(theControl);
    DestroyControlTree(theControl);
}

Boolean IsValidControlHandle(ControlRef theControl)
{
    return IsLiveControl(theControl);
}

// Returns a snapshot, root first and parents before children, so later changes to the tree do not
// disturb a caller's loop. A dead window or one without a root gives an empty list.
std::vector<ControlRef> ControlsOf(WindowRef window)
{
    std::vector<ControlRef> out;
    if (IsLiveWindow(window) && IsLiveControl(window->root))
        CollectTree(window->root, out);
    return out;
}

OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind)
{
    if (!IsLiveControl(inControl) || !outControlKind)
        return errInvalidControlPtr;
    *outControlKind = ControlKind{kControlKindSignatureApple, inControl->def->kind};
    return noErr;
}

OSStatus GetControlID(ControlRef inControl, ControlID* outID)
{
    if (!IsLiveControl(inControl) || !outID)
        return errInvalidControlPtr;
    *outID = inControl->id;
    return noErr;
}

OSStatus SetControlID(ControlRef inControl, const ControlID* inID)
{
    if (!IsLiveControl(inControl) || !inID)
        return errInvalidControlPtr;
    inControl->id = *inID;
    return noErr;
}

// The root is skipped even if its ID matches. SetControlID does not check for duplicates; when two
// controls share an ID, the first in tree order is found.
OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl)
{
    if (outControl)
        *outControl = nullptr;
    if (!IsValidWindowPtr(inWindow) || !inID || !outControl)
        return paramErr;
    for (ControlRef c : ControlsOf(inWindow))
        if (c != inWindow->root && c->id.signature == inID->signature && c->id.id == inID->id) {
            *outControl = c;
            return noErr;
        }
    return errControlNotFound;
}

OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID)
{
    if (!IsLiveControl(inControl) || !outCommandID)
        return errInvalidControlPtr;
    *outCommandID = inControl->commandID;
    return noErr;
}

OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    inControl->commandID = inCommandID;
    return noErr;
}

EventTargetRef GetControlEventTarget(ControlRef inControl)
{
    return IsLiveControl(inControl) ? inControl->target : nullptr;
}

WindowRef GetControlOwner(ControlRef inControl)
{
    return IsLiveControl(inControl) && IsValidWindowPtr(inControl->window) ? inControl->window : nullptr;
}

// A plain pointer conversion with no life check, so null comes back as null.
HIObjectRef HIObjectFromControl(ControlRef inControl)
{
    return inControl;
}

SInt32 GetControlReference(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->refCon : 0;
}

void SetControlReference(ControlRef theControl, SInt32 data)
{
    if (IsLiveControl(theControl))
        theControl->refCon = data;
}

SInt32 GetControl32BitValue(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->value : 0;
}

void SetControl32BitValue(ControlRef theControl, SInt32 newValue)
{
    if (!IsLiveControl(theControl))
        return;
    const SInt32 old = theControl->value;
    theControl->value = newValue;
    ClampValue(theControl);
    // Compares the clamped value, not the requested one: with a range of 0 to 1 and a value of 1,
    // setting 5 ends at 1 again and draws nothing.
    if (theControl->value != old && IsControlVisible(theControl))
        Draw1Control(theControl);
}

SInt32 GetControl32BitMinimum(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->minimum : 0;
}

void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum)
{
    if (!IsLiveControl(theControl))
        return;
    theControl->minimum = newMinimum;
    // Raises the maximum if the new minimum passes it. With range 0 to 100 and value 50, a minimum
    // of 120 gives range 120 to 120 and value 120.
    theControl->maximum = std::max(theControl->maximum, newMinimum);
    ClampValue(theControl);
}

SInt32 GetControl32BitMaximum(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->maximum : 0;
}

void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum)
{
    if (!IsLiveControl(theControl))
        return;
    theControl->maximum = newMaximum;
    // The mirror case: with range 0 to 100 and value 50, a maximum of -5 pulls both the minimum
    // and the value down to -5.
    theControl->minimum = std::min(theControl->minimum, newMaximum);
    ClampValue(theControl);
}

SInt32 GetControlViewSize(ControlRef theControl)
{
    return IsLiveControl(theControl) ? theControl->viewSize : 0;
}

void SetControlViewSize(ControlRef theControl, SInt32 newViewSize)
{
    if (IsLiveControl(theControl))
        theControl->viewSize = newViewSize;
}

OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    // Retaining the new string before releasing the old one matters when both are the same object,
    // which could otherwise be freed in between. A null string is allowed and removes the title.
    if (inString)
        CFRetain(inString);
    if (inControl->title)
        CFRelease(inControl->title);
    inControl->title = inString;
    if (IsControlVisible(inControl))
        Draw1Control(inControl);
    return noErr;
}

// The caller owns one reference to the result and must release it. A control without a title gives
// an empty string, so success never yields null.
OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString)
{
    if (!IsLiveControl(inControl) || !outString)
        return errInvalidControlPtr;
    *outString = inControl->title ? inControl->title : CFSTR("");
    CFRetain(*outString);
    return noErr;
}

void SetControlTitle(ControlRef theControl, ConstStr255Param title)
{
    if (!IsLiveControl(theControl) || !title)
        return;
    // If the bytes cannot be converted, the string is null and the control's title is removed.
    CFStringRef string = CFStringCreateWithPascalString(nullptr, title, kCFStringEncodingUTF8);
    SetControlTitleWithCFString(theControl, string);
    if (string)
        CFRelease(string);
}

void GetControlTitle(ControlRef theControl, Str255 title)
{
    if (!title)
        return;
    // Set first, so a dead or untitled control gives an empty string. The buffer must hold 256
    // bytes: the length byte and up to 255 of text.
    title[0] = 0;
    if (IsLiveControl(theControl) && theControl->title)
        CFStringGetPascalString(theControl->title, title, 256, kCFStringEncodingUTF8);
}

// Moves a control, with everything inside it, to the end of another container's child list. Both
// must be in the same window, and the root itself cannot be moved.
OSStatus EmbedControl(ControlRef inControl, ControlRef inContainer)
{
    if (!IsLiveControl(inControl) || !IsLiveControl(inContainer) || inControl == inContainer)
        return errInvalidControlPtr;
    if (!inContainer->def->embeds)
        return errControlIsNotEmbedder;
    if (inControl->window != inContainer->window || inControl == inControl->window->root)
        return paramErr;
    // Walks from the container up to the root. If A holds B, embedding A in B visits B and then A,
    // finds a match and fails; otherwise the tree would turn into a loop and CollectTree would
    // never end.
    for (ControlRef up = inContainer; up; up = up->parent)
        if (up == inControl)
            return paramErr;  // would embed a control in itself
    // Leaving the old parent first keeps each control in one child list only. Embedding again in
    // the same container thus moves it to the end.
    Unlink(inControl);
    inControl->parent = inContainer;
    inContainer->children.push_back(inControl);
    return noErr;
}

OSStatus GetSuperControl(ControlRef inControl, ControlRef* outParent)
{
    if (!IsLiveControl(inControl) || !outParent)
        return errInvalidControlPtr;
    *outParent = inControl->parent;
    // A control without a parent, such as the root, stores null and returns errControlNotFound.
    return inControl->parent ? noErr : errControlNotFound;
}

OSStatus CountSubControls(ControlRef inControl, UInt16* outNumChildren)
{
    if (!IsLiveControl(inControl) || !outNumChildren)
        return errInvalidControlPtr;
    if (!inControl->def->embeds)
        return errControlIsNotEmbedder;
    *outNumChildren = UInt16(inControl->children.size());
    return noErr;
}

OSStatus GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl)
{
    if (!IsLiveControl(inControl) || !outSubControl)
        return errInvalidControlPtr;
    if (!inControl->def->embeds)
        return errControlIsNotEmbedder;
    // Indexes count from 1: index 1 is children[0], and with three children index 0 or 4 gives
    // paramErr.
    if (inIndex < 1 || inIndex > inControl->children.size())
        return paramErr;
    *outSubControl = inControl->children[inIndex - 1];
    return noErr;
}

namespace {

// Gives the shared property code the two error codes that belong to controls. The four calls below
// differ only in the operation they pass on.
constexpr PropertyCalls kControlProperties = {errInvalidControlPtr, errControlPropertyNotFound};

PropertyStore* PropertiesOf(ControlRef control)
{
    return IsLiveControl(control) ? &control->properties : nullptr;
}

}  // namespace

OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 propertySize,
                            const void* propertyData)
{
    return kControlProperties.Set(PropertiesOf(control), propertyCreator, propertyTag, propertySize, propertyData);
}

OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 bufferSize,
                            UInt32* actualSize, void* propertyBuffer)
{
    return kControlProperties.Get(PropertiesOf(control), propertyCreator, propertyTag, bufferSize, actualSize,
                                  propertyBuffer);
}

OSStatus GetControlPropertySize(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32* size)
{
    return kControlProperties.Size(PropertiesOf(control), propertyCreator, propertyTag, size);
}

OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag)
{
    return kControlProperties.Remove(PropertiesOf(control), propertyCreator, propertyTag);
}

// The control's definition is asked first. Its errDataNotSupported means that it does not know the
// tag, and the bytes are then kept in the control's own store; any other status is final.
OSStatus SetControlData(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size inSize,
                        const void* inData)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    // Null data is fine with size 0, which stores an empty entry.
    if (inSize < 0 || (inSize && !inData))
        return paramErr;
    if (inControl->def->setData) {
        const OSStatus status = inControl->def->setData(inControl, inPart, inTagName, inSize, inData);
        if (status != errDataNotSupported)
            return status;
    }
    const auto* bytes = static_cast<const UInt8*>(inData);
    // Keyed by part and tag together, so the same tag can hold different data for each part. An
    // earlier entry under the same key is replaced.
    inControl->data[{inPart, inTagName}].assign(bytes, bytes + inSize);
    return noErr;
}

// Asks in the same order as SetControlData: the definition first, then the stored bytes. In the
// generic store a null buffer makes this a pure size query.
OSStatus GetControlData(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size inBufferSize,
                        void* inBuffer, Size* outActualSize)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (inControl->def->getData) {
        const OSStatus status =
            inControl->def->getData(inControl, inPart, inTagName, inBufferSize, inBuffer, outActualSize);
        if (status != errDataNotSupported)
            return status;
    }
    auto it = inControl->data.find({inPart, inTagName});
    if (it == inControl->data.end()) {
        // Every control has a font style; an unset one is all zeros.
        if (inTagName != kControlFontStyleTag)
            return errDataNotSupported;
        if (outActualSize)
            *outActualSize = sizeof(ControlFontStyleRec);
        if (inBuffer) {
            if (inBufferSize < Size(sizeof(ControlFontStyleRec)))
                return paramErr;
            std::memset(inBuffer, 0, sizeof(ControlFontStyleRec));
        }
        return noErr;
    }
    const Size size = Size(it->second.size());
    // Reported before the buffer is checked, so a caller whose buffer is too small gets paramErr
    // but still learns the size needed. Nothing is copied in that case.
    if (outActualSize)
        *outActualSize = size;
    if (inBuffer) {
        if (inBufferSize < size)
            return paramErr;
        // An empty entry may have a null data pointer, which memcpy must not be given.
        if (size)
            std::memcpy(inBuffer, it->second.data(), size_t(size));
    }
    return noErr;
}

OSStatus GetControlDataSize(ControlRef inControl, ControlPartCode inPart, OSType inTagName, Size* outMaxSize)
{
    return GetControlData(inControl, inPart, inTagName, 0, nullptr, outMaxSize);
}

OSStatus SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle)
{
    if (!inStyle)
        return paramErr;
    // A dead control fails here with errInvalidControlPtr, so the visibility test after it runs
    // only for a live one.
    OSStatus status = SetControlData(inControl, kControlEntireControl, kControlFontStyleTag, sizeof(*inStyle), inStyle);
    if (status == noErr && IsControlVisible(inControl))
        Draw1Control(inControl);
    return status;
}

// Replaces the help content. A record with nothing in it clears the help and still succeeds.
OSStatus HMSetControlHelpContent(ControlRef inControl, const HMHelpContentRec* inContent)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (!inContent)
        return paramErr;
    ReleaseHelp(inControl->help);
    inControl->hasHelp = false;
    bool any = false;
    // Type 0 counts as empty too, so a zeroed record works as a request to clear.
    for (const auto& content : inContent->content)
        any = any || (content.contentType != kHMNoContent && content.contentType != 0);
    if (!any)
        return noErr;
    // The assignment copies string pointers only; the loop after it takes the control's own
    // references, which ReleaseHelp gives back later.
    inControl->help = *inContent;
    for (auto& content : inControl->help.content)
        if (content.contentType == kHMCFStringContent && content.u.tagCFString)
            CFRetain(content.u.tagCFString);
    inControl->hasHelp = true;
    return noErr;
}

// Strings in the result are not retained for the caller; they belong to the control and may go
// away when its help is replaced or it is destroyed.
OSStatus HMGetControlHelpContent(ControlRef inControl, HMHelpContentRec* outContent)
{
    if (!IsLiveControl(inControl))
        return errInvalidControlPtr;
    if (!outContent)
        return paramErr;
    // Without help the caller still gets a well-formed record, with the version filled in and both
    // entries marked as having no content.
    if (!inControl->hasHelp) {
        *outContent = HMHelpContentRec{};
        outContent->version = kMacHelpVersion;
        outContent->content[0].contentType = kHMNoContent;
        outContent->content[1].contentType = kHMNoContent;
        return noErr;
    }
    *outContent = inControl->help;
    return noErr;
}
