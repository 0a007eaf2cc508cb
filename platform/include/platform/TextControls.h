// The control kinds of a dialog's labels and fields: static text, group
// box, the Unicode edit-text field and the little arrows that step one.
#pragma once

#include "platform/Appearance.h"
#include "platform/Controls.h"

constexpr OSType kControlKindStaticText = FOUR_CHAR_CODE("stxt");
constexpr OSType kControlKindGroupBox = FOUR_CHAR_CODE("grpb");
constexpr OSType kControlKindEditUnicodeText = FOUR_CHAR_CODE("eutx");
constexpr OSType kControlKindLittleArrows = FOUR_CHAR_CODE("larr");

// ---------------------------------------------------------------- static text
// Draws its text with the control's font style (kThemeSystemFont, flushed
// left, by default), wrapped to the control's width; grey when disabled.
OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl);
// The text as a CFStringRef; reading gives a copy the caller releases.
constexpr OSType kControlStaticTextCFStringTag = FOUR_CHAR_CODE("cfst");

// ---------------------------------------------------------------- group box
// A frame with its title set into the top edge; embeds controls.
OSStatus CreateGroupBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, Boolean primary,
                               ControlRef* outControl);

// ---------------------------------------------------------------- edit text
// Character codes of the keys the field understands (kEventParamKeyMacCharCodes).
inline constexpr SInt16 kHomeCharCode = 1;
inline constexpr SInt16 kEnterCharCode = 3;
inline constexpr SInt16 kEndCharCode = 4;
inline constexpr SInt16 kBackspaceCharCode = 8;
inline constexpr SInt16 kTabCharCode = 9;
inline constexpr SInt16 kPageUpCharCode = 11;
inline constexpr SInt16 kPageDownCharCode = 12;
inline constexpr SInt16 kReturnCharCode = 13;
inline constexpr SInt16 kEscapeCharCode = 27;
inline constexpr SInt16 kLeftArrowCharCode = 28;
inline constexpr SInt16 kRightArrowCharCode = 29;
inline constexpr SInt16 kUpArrowCharCode = 30;
inline constexpr SInt16 kDownArrowCharCode = 31;
inline constexpr SInt16 kDeleteCharCode = 127;  // forward delete

typedef SInt16 ControlKeyFilterResult;
inline constexpr ControlKeyFilterResult kControlKeyFilterBlockKey = 0;
inline constexpr ControlKeyFilterResult kControlKeyFilterPassKey = 1;

// Runs for every key typed into the field before the key changes anything;
// it may rewrite the key through the pointers.
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef theControl, SInt16* keyCode, SInt16* charCode,
                                                          EventModifiers* modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
inline ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr proc) { return proc; }
inline void DisposeControlKeyFilterUPP(ControlKeyFilterUPP) {}
inline ControlKeyFilterResult InvokeControlKeyFilterUPP(ControlRef theControl, SInt16* keyCode, SInt16* charCode,
                                                        EventModifiers* modifiers, ControlKeyFilterUPP upp)
{
    return upp(theControl, keyCode, charCode, modifiers);
}

// Runs after the text changed by other means than typing: cut, paste, clear.
typedef void (*ControlEditTextValidationProcPtr)(ControlRef theControl);
typedef ControlEditTextValidationProcPtr ControlEditTextValidationUPP;
inline ControlEditTextValidationUPP NewControlEditTextValidationUPP(ControlEditTextValidationProcPtr proc)
{
    return proc;
}
inline void DisposeControlEditTextValidationUPP(ControlEditTextValidationUPP) {}
inline void InvokeControlEditTextValidationUPP(ControlRef theControl, ControlEditTextValidationUPP upp)
{
    upp(theControl);
}

// The field's data (any part):
//   'cfst' CFStringRef: setting copies the string (selection to its end);
//          reading gives a copy the caller releases.
//   'sele' ControlEditTextSelectionRec, in UTF-16 units; an end of -1 or past
//          the text means the end, a start after the end is moved to it.
//   'fltr' ControlKeyFilterUPP (null removes it).
//   'vali' ControlEditTextValidationUPP (null removes it).
//   'kscr' UInt32 key script behaviour, kept and read back.
//   'sglc' Boolean single line, kept and read back (true at first); the field
//          shows one line and never types Return or Enter into it.
constexpr OSType kControlEditTextCFStringTag = FOUR_CHAR_CODE("cfst");
constexpr OSType kControlEditTextSelectionTag = FOUR_CHAR_CODE("sele");
constexpr OSType kControlEditTextKeyFilterTag = FOUR_CHAR_CODE("fltr");
constexpr OSType kControlEditTextValidationProcTag = FOUR_CHAR_CODE("vali");
constexpr OSType kControlEditTextKeyScriptBehaviorTag = FOUR_CHAR_CODE("kscr");
constexpr OSType kControlEditTextSingleLineTag = FOUR_CHAR_CODE("sglc");

constexpr UInt32 kControlKeyScriptBehaviorAllowAnyScript = FOUR_CHAR_CODE("any ");
constexpr UInt32 kControlKeyScriptBehaviorPrefersRoman = FOUR_CHAR_CODE("prmn");
constexpr UInt32 kControlKeyScriptBehaviorRequiresRoman = FOUR_CHAR_CODE("rrmn");

struct ControlEditTextSelectionRec {
    SInt16 selStart;
    SInt16 selEnd;
};

// A single-line field that takes the focus (part kControlEditTextPart) on
// click and Tab (Tab selects the whole text). A click places the caret, a
// drag selects, shift-click extends, a double click (within 0.5 s at the
// same place) selects a word and a triple click everything. Typing: the key filter first, then Backspace, Delete,
// Left, Right, Home, End (with shift they extend the selection) or, for a
// printable character, insertion over the selection; other control
// characters are never typed. Focused, it performs the commands
// kHICommandCut, Copy, Paste, Clear and SelectAll on the process clipboard,
// the validation callback following cut, paste and clear; pasted text goes
// in as it is, for the validation to clean. A text wider than the field
// scrolls to keep the caret in view. A password field
// shows bullets and refuses cut and copy.
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl);

// ---------------------------------------------------------------- little arrows
// Upper half kControlUpButtonPart, lower half kControlDownButtonPart; the
// pressed part is drawn highlighted. The standard tracking steps the value
// by the increment ('incr', SInt32) in the arrow's direction once per press
// released on the arrow, within minimum and maximum; a handler that takes
// kEventControlTrack itself does its own stepping.
constexpr OSType kControlLittleArrowsIncrementValueTag = FOUR_CHAR_CODE("incr");
OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl);
