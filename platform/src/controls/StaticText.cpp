// The static-text kind: a label, wrapped to the control's width.
#include "controls/ControlText.h"
#include "platform/CFString.h"
#include "platform/TextControls.h"

namespace {

void StaticDraw(ControlRef c)
{
    const ControlTextLook look =
        ControlTextLookOf(c, kThemeTextColorDialogActive, kThemeTextColorDialogInactive, teFlushLeft);
    // The background is painted on each draw, so that no part of an earlier, longer text stays
    // visible.
    if (look.hasBack)
        PaintRectColor(c->bounds, look.back);
    else
        PaintWindowBackground(c, c->bounds);
    GrafPtr port = nullptr;
    GetPort(&port);
    text::DrawLines(port, look.style, text::UnitsOf(c->title), c->bounds, true, look.just, look.color);
}

OSStatus StaticSetData(ControlRef c, ControlPartCode, OSType tag, Size size, const void* data)
{
    if (tag != kControlStaticTextCFStringTag)
        return errDataNotSupported;
    // The data is a CFStringRef, not characters, so a smaller size cannot hold one.
    if (size < Size(sizeof(CFStringRef)))
        return paramErr;
    return SetControlTitleWithCFString(c, *static_cast<const CFStringRef*>(data));
}

// Hands out a string of the caller's own, to be released by the caller; a control without a title
// gives an empty string, not null.
OSStatus StaticGetData(ControlRef c, ControlPartCode, OSType tag, Size bufferSize, void* buffer, Size* actualSize)
{
    if (tag != kControlStaticTextCFStringTag)
        return errDataNotSupported;
    // Set before the buffer is looked at, so a caller can ask for the size with a null buffer and
    // also learns it when the buffer is too small.
    if (actualSize)
        *actualSize = sizeof(CFStringRef);
    if (!buffer)
        return noErr;
    if (bufferSize < Size(sizeof(CFStringRef)))
        return paramErr;
    *static_cast<CFStringRef*>(buffer) =
        c->title ? CFStringCreateCopy(nullptr, c->title) : CFStringCreateWithCharacters(nullptr, nullptr, 0);
    return noErr;
}

const ControlDef kStaticTextDef = {kControlKindStaticText, nullptr, StaticDraw, nullptr, nullptr, nullptr, false,
                                   StaticSetData, StaticGetData};

}  // namespace

OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl)
{
    const OSStatus status = NewTitledControl(window, boundsRect, &kStaticTextDef, text, outControl);
    // A null style leaves the look the control was created with.
    if (status == noErr && style)
        SetControlData(*outControl, kControlEntireControl, kControlFontStyleTag, sizeof(*style), style);
    return status;
}
