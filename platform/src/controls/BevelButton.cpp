// The bevel button kind: a raised square button that shows a picture, an
// icon or an icon suite centred in it, or else its title. The content is
// looked at again every time the button draws, so a picture that its owner
// disposed meanwhile is skipped instead of being read.
#include <algorithm>

#include "controls/Control.h"
#include "controls/ControlText.h"
#include "controls/DrawingState.h"
#include "platform/Appearance.h"
#include "platform/Buttons.h"
#include "platform/MacMemory.h"
#include "platform/Text.h"
#include "windows/Window.h"

namespace {

// Bit tested in the behavior argument of CreateBevelButtonControl; when it is set, each hit flips
// the value between 0 and 1.
constexpr UInt16 kBevelBehaviorToggles = 0x0100;

// The face darkens when pressed, while kLight and kShade trade edges, so the same two colours make
// the button look raised or sunken.
const RGBColor kFace = {0xD8D8, 0xD8D8, 0xD8D8};
const RGBColor kFacePressed = {0x9090, 0x9090, 0x9090};
const RGBColor kLight = {0xF4F4, 0xF4F4, 0xF4F4};
const RGBColor kShade = {0xB0B0, 0xB0B0, 0xB0B0};
const RGBColor kFrame = {0x0000, 0x0000, 0x0000};
const RGBColor kDisabledFrame = {0x8080, 0x8080, 0x8080};

// Per-button content, owned by the control through kindState. Icon refs are the only content held
// with a reference of its own; pictures and icon suites stay the property of whoever supplied
// them, which is why DrawContent checks their handles again on each draw.
struct BevelState : ControlKindState {
    ~BevelState() override { Forget(); }
    void Forget()
    {
        if (content.contentType == kControlContentIconRef && content.u.iconRef)
            ReleaseIconRef(content.u.iconRef);
        // Resetting the record makes a second Forget harmless: the icon ref is gone, so it cannot
        // be released twice.
        content = ControlButtonContentInfo{};
    }
    ControlButtonContentInfo content{};
};

// The cast is sound only because the kind is compared first. The result is also null for a bevel
// button whose kindState has not been set yet, so callers must test it.
BevelState* StateOf(ControlRef c)
{
    return IsLiveControl(c) && c->def && c->def->kind == kControlKindBevelButton
               ? static_cast<BevelState*>(c->kindState.get())
               : nullptr;
}

ControlPartCode BevelHitTest(ControlRef c, Point where)
{
    return PtInRect(where, &c->bounds) ? kControlButtonPart : kControlNoPart;
}

void BevelHit(ControlRef c, ControlPartCode)
{
    // The setter clamps the new value to the control's range and redraws a visible button when the
    // value really changed.
    if (c->autoToggle)
        SetControl32BitValue(c, c->value == 0 ? 1 : 0);
}

// Content larger than the button gets a negative offset and sticks out evenly on both sides: 60
// wide in a button from 0 to 40 gives left = 0 + (40 - 60) / 2 = -10. The clip set in BevelDraw
// cuts off the excess.
Rect Centred(const Rect& outer, SInt16 width, SInt16 height)
{
    const SInt16 left = SInt16(outer.left + (outer.right - outer.left - width) / 2);
    const SInt16 top = SInt16(outer.top + (outer.bottom - outer.top - height) / 2);
    return Rect{top, left, SInt16(top + height), SInt16(left + width)};
}

// Icons are drawn 16 pixels square in small buttons and 32 in larger ones.
SInt16 IconSize(const Rect& r)
{
    // The shorter side decides, so a 60 by 30 button still gets a 16 pixel icon and a 40 by 40
    // button gets 32.
    return std::min(r.right - r.left, r.bottom - r.top) >= 40 ? 32 : 16;
}

// True when something was drawn.
bool DrawContent(ControlRef c, const ControlButtonContentInfo& content, bool pressed)
{
    const bool live = IsControlEnabled(c) && IsControlActive(c);
    // Disabled wins over pressed. Only the icon cases use the transform; a picture looks the same
    // in every state.
    const IconTransformType transform = !live ? kTransformDisabled : pressed ? kTransformSelected : kTransformNone;
    switch (content.contentType) {
    case kControlContentPictHandle: {
        PicHandle picture = content.u.picture;
        if (!picture || !IsHandleValid(reinterpret_cast<Handle>(picture)))
            return false;
        Rect frame;
        QDGetPictureBounds(picture, &frame);
        if (EmptyRect(&frame))
            return false;
        Rect dst = Centred(c->bounds, SInt16(frame.right - frame.left), SInt16(frame.bottom - frame.top));
        DrawPicture(picture, &dst);
        return true;
    }
    case kControlContentIconRef: {
        if (!IsValidIconRef(content.u.iconRef))
            return false;
        const SInt16 size = IconSize(c->bounds);
        Rect dst = Centred(c->bounds, size, size);
        return PlotIconRef(&dst, kAlignAbsoluteCenter, transform, kIconServicesNormalUsageFlag, content.u.iconRef) ==
               noErr;
    }
    case kControlContentIconSuiteHandle: {
        if (!content.u.iconSuite || !IsHandleValid(content.u.iconSuite))
            return false;
        Rect dst = Centred(c->bounds, 16, 16);
        return PlotIconSuite(&dst, kAlignAbsoluteCenter, transform, content.u.iconSuite) == noErr;
    }
    // Text-only content ends here, and the false result makes BevelDraw draw the title.
    default:
        return false;
    }
}

void DrawTitle(ControlRef c, bool pressed)
{
    Rect box = c->bounds;
    InsetRect(&box, 3, 0);
    DrawControlTitle(c, box,
                     ControlTextLookOf(c, pressed ? kThemeTextColorBevelButtonPressed : kThemeTextColorBevelButtonActive,
                                       kThemeTextColorBevelButtonInactive, teCenter));
}

void BevelDraw(ControlRef c)
{
    SavedDrawingState saved;

    const Rect& r = c->bounds;
    // A nonzero value counts as pressed, so a toggled-on button stays sunken after the mouse is
    // released.
    const bool pressed = c->hilite == kControlButtonPart || c->value != 0;
    const bool live = IsControlEnabled(c) && IsControlActive(c);
    RGBForeColor(pressed ? &kFacePressed : &kFace);
    PaintRect(&r);
    // A lighter top-left and a darker bottom-right edge inside the frame.
    RGBForeColor(pressed ? &kShade : &kLight);
    // Rectangles exclude their right and bottom edges, so right - 1 is the frame's column and
    // right - 2 the first one inside it. The five points form one path: each LineTo starts where
    // the last ended, so the order of these calls matters.
    MoveTo(SInt16(r.left + 1), SInt16(r.bottom - 2));
    LineTo(SInt16(r.left + 1), SInt16(r.top + 1));
    LineTo(SInt16(r.right - 2), SInt16(r.top + 1));
    RGBForeColor(pressed ? &kLight : &kShade);
    LineTo(SInt16(r.right - 2), SInt16(r.bottom - 2));
    // Stops at left + 2 to leave the corner pixel of the left edge in its own colour.
    LineTo(SInt16(r.left + 2), SInt16(r.bottom - 2));
    RGBForeColor(live ? &kFrame : &kDisabledFrame);
    FrameRect(&r);

    BevelState* state = StateOf(c);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect inside = r;
    // Two pixels skip the frame and the bevel edge, so content cannot paint over either.
    InsetRect(&inside, 2, 2);
    RgnHandle limited = NewRgn();
    RectRgn(limited, &inside);
    // Intersecting with the current clip keeps the drawing inside whatever area the caller had
    // already allowed.
    SectRgn(limited, clip, limited);
    SetClip(limited);
    if (!state || !DrawContent(c, state->content, pressed))
        DrawTitle(c, pressed);
    // SetClip copies the region into the port, so both temporary regions can be disposed
    // afterwards.
    SetClip(clip);
    DisposeRgn(limited);
    DisposeRgn(clip);
}

// NewControl stores a pointer to this definition in every bevel button, so it has to outlive them
// all.
const ControlDef kBevelDef = [] {
    ControlDef def{};
    def.kind = kControlKindBevelButton;
    def.hitTest = BevelHitTest;
    def.draw = BevelDraw;
    def.hit = BevelHit;
    return def;
}();

bool IsKnownContent(ControlContentType type)
{
    return type == kControlContentTextOnly || type == kControlContentPictHandle || type == kControlContentIconRef ||
           type == kControlContentIconSuiteHandle;
}

}  // namespace

OSStatus CreateBevelButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16, UInt16 behavior,
                                  const void* content, SInt16, UInt16, UInt16, ControlRef* outControl)
{
    OSStatus status = NewControl(window, boundsRect, &kBevelDef, outControl);
    if (status != noErr)
        return status;
    ControlRef c = *outControl;
    c->maximum = 1;
    c->autoToggle = (behavior & kBevelBehaviorToggles) != 0;
    // Must come before the content is set: SetBevelButtonContentInfo reaches the state through
    // StateOf and would otherwise return errInvalidControlPtr.
    c->kindState = std::make_unique<BevelState>();
    // This reference is given back by the control's destructor or by the next title change.
    if (title)
        c->title = static_cast<CFStringRef>(CFRetain(title));
    if (content) {
        ControlButtonContentInfo info = *static_cast<const ControlButtonContentInfo*>(content);
        SetBevelButtonContentInfo(c, &info);
    }
    if (IsWindowVisible(window))
        InvalWindowRect(window, &c->bounds);
    return noErr;
}

// All checks come before the first change, so a rejected call leaves the old content in place. A
// null icon ref, picture or suite is accepted, and the button then shows its title.
OSStatus SetBevelButtonContentInfo(ControlRef inButton, ControlButtonContentInfoPtr inContent)
{
    BevelState* state = StateOf(inButton);
    if (!state)
        return errInvalidControlPtr;
    if (!inContent)
        return paramErr;
    if (!IsKnownContent(inContent->contentType))
        return errDataNotSupported;
    if (inContent->contentType == kControlContentIconRef && inContent->u.iconRef) {
        if (!IsValidIconRef(inContent->u.iconRef))
            return invalidIconRefErr;
        // Taken before Forget drops the old reference. If the same icon is set again, the count
        // never reaches zero in between.
        AcquireIconRef(inContent->u.iconRef);
    }
    state->Forget();
    state->content = *inContent;
    // Clears the union so that GetBevelButtonContentInfo does not hand back a leftover pointer
    // from the caller's record.
    if (state->content.contentType == kControlContentTextOnly)
        state->content.u = {};
    if (IsControlVisible(inButton))
        Draw1Control(inButton);
    return noErr;
}

// The record is copied without acquiring its icon ref, so the caller merely borrows what the
// button holds.
OSStatus GetBevelButtonContentInfo(ControlRef inButton, ControlButtonContentInfoPtr outContent)
{
    BevelState* state = StateOf(inButton);
    if (!state)
        return errInvalidControlPtr;
    if (!outContent)
        return paramErr;
    *outContent = state->content;
    return noErr;
}

// Puts the current port's pen, colours and text settings back to plain defaults. Nothing is saved,
// so a caller that needs the old settings must keep them itself.
OSStatus NormalizeThemeDrawingState()
{
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port)
        return paramErr;
    PenNormal();
    const RGBColor black = {0, 0, 0};
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    TextFont(systemFont);
    // Size 0 asks QuickDraw for the default system font size.
    TextSize(0);
    TextFace(normal);
    TextMode(srcOr);
    return noErr;
}
