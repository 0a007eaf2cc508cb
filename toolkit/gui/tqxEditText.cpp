/*
 * Runs a text field that limits typed and pasted input by type, converts its text to and from
 * numbers, and reports changes, Return, Escape and focus moves to the owning window as commands.
 * Typed keys pass KeyFilterProc before they reach the text, while other input is cleaned
 * afterwards by Validation. When the focus of the control or its window moves, CheckControlValue
 * corrects the content first. SetText appends the suffix and GetText can cut it off again, so the
 * number code works on the bare number. Set the type once the control is there, because the limit
 * and keyboard script are applied at that moment, and set it before the suffix.
 */
#include "tqxEditText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Character codes as the key filter receives them, not virtual key codes.
constexpr SInt16 kCharHome = 1;
constexpr SInt16 kCharEnter = 3;
constexpr SInt16 kCharEnd = 4;
constexpr SInt16 kCharBackspace = 8;
constexpr SInt16 kCharTab = 9;
constexpr SInt16 kCharPageUp = 11;
constexpr SInt16 kCharPageDown = 12;
constexpr SInt16 kCharReturn = 13;
constexpr SInt16 kCharEscape = 27;
constexpr SInt16 kCharLeftArrow = 28;
constexpr SInt16 kCharDownArrow = 31;
constexpr SInt16 kCharDelete = 127;

// Counted in UTF-16 units, as CFStringGetLength does, so a character outside the basic plane uses
// up two.
constexpr SInt32 kLimitRestricted = 1024;
constexpr SInt32 kLimitName = 255;

// Stands in when a field has no format or an empty one: 2.26 is written as '2.3'.
const char* const kDefaultFormat = "%.1f";
const char* const kLineBreaks = "\n\r";
const char* const kDigits = "0123456789";
// Typed characters the two restricted kinds refuse, and what they strip from
// pasted text. Kind 1 lets a pasted comma stay but strips a tab.
const char* const kRefusedRestricted = "/;,\"*?<>|";
const char* const kCleanRestricted = "/;\"*?<>|\t";
const char* const kRefusedName = "\\/;:,\"*?<>|";
const char* const kCleanName = "\\/;:,\"*?<>|\t";

// The Enter key of the number pad has its own code and must act like Return.
bool IsReturnKey(SInt16 nCharCode)
{
    return nCharCode == kCharEnter || nCharCode == kCharReturn;
}

bool IsDigit(SInt16 nCharCode)
{
    return nCharCode >= '0' && nCharCode <= '9';
}

// The cast through UInt8 keeps a set character above 127 from turning negative and missing its
// match. The closing zero is not compared, so character code 0 is in no set.
bool IsOneOf(SInt16 nCharCode, const char* pcszSet)
{
    for (const char* p = pcszSet; *p; ++p)
        if (nCharCode == SInt16(UInt8(*p)))
            return true;
    return false;
}

// A null string contains nothing, so callers need not test for a missing text first.
bool Contains(CFStringRef refText, UniChar ch)
{
    const CFIndex nLength = refText ? CFStringGetLength(refText) : 0;
    for (CFIndex i = 0; i < nLength; ++i)
        if (CFStringGetCharacterAtIndex(refText, i) == ch)
            return true;
    return false;
}

// A null string counts as empty, which lets a missing suffix or format be treated like an empty
// one.
CFIndex Length(CFStringRef refText)
{
    return refText ? CFStringGetLength(refText) : 0;
}

// Sets the flag for the lifetime of the scope, also when an exception passes.
class FocusProcessScope {
public:
    // The destructor clears the flag instead of restoring its former value, so scopes on the same
    // flag must not nest. Both focus handlers therefore test the flag before they open one.
    explicit FocusProcessScope(Boolean& rfFlag) : m_rfFlag(rfFlag) { m_rfFlag = true; }
    ~FocusProcessScope() { m_rfFlag = false; }
    FocusProcessScope(const FocusProcessScope&) = delete;
    FocusProcessScope& operator=(const FocusProcessScope&) = delete;

private:
    Boolean& m_rfFlag;
};

}  // namespace

// Cuts towards zero and clamps: 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647 and NaN gives 0.
// The tests come before the cast because converting a double outside the integer range is
// undefined in C++.
SInt32 tqxTruncToSInt32(double dValue)
{
    if (std::isnan(dValue))
        return 0;
    if (dValue >= 2147483647.0)
        return 2147483647;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minus sign
    // would be applied to a wider type.
    if (dValue <= -2147483648.0)
        return SInt32(-2147483647 - 1);
    return SInt32(dValue);
}

TQXEditText::TQXEditText(ControlRef refControl) : TQXControlImpl(refControl)
{
    // Must run before the two callbacks are created, since it sets both pointers to null. The
    // control learns of the callbacks in Attach.
    InitMembers();
    m_uppKeyFilter = NewControlKeyFilterUPP(KeyFilterProc);
    m_uppValidation = NewControlEditTextValidationUPP(ValidationProc);
}

TQXEditText::~TQXEditText()
{
    // A control that outlives its field must not call back into it: the
    // callbacks find the field through the object property, which stays.
    if (m_hctrl && IsValidControlHandle(m_hctrl)) {
        ControlKeyFilterUPP uppNoFilter = nullptr;
        ControlEditTextValidationUPP uppNoValidation = nullptr;
        SetControlData(m_hctrl, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(uppNoFilter),
                       &uppNoFilter);
        SetControlData(m_hctrl, kControlEntireControl, kControlEditTextValidationProcTag, sizeof(uppNoValidation),
                       &uppNoValidation);
    }
    // Disposed after the control has let go of them; the other way round it could call through a
    // freed pointer.
    DisposeControlKeyFilterUPP(m_uppKeyFilter);
    DisposeControlEditTextValidationUPP(m_uppValidation);
}

// Starts as a plain text field without a length limit (-1), with automatic checking on and no
// format or suffix.
void TQXEditText::InitMembers()
{
    m_nType = kTypeText;
    m_fOnReturnParentNotify = false;
    m_fSigned = true;
    m_dMin = 0;
    m_dMax = 0;
    m_dDefault = 0;
    m_refFormat.Release();
    m_refSuffix.Release();
    m_fAutoCheck = true;
    m_nLimitText = -1;
    m_fFocusProcess = false;
    m_uppKeyFilter = nullptr;
    m_uppValidation = nullptr;
}

void TQXEditText::Attach(ControlRef refControl)
{
    // Comes first because the lines below work on m_hctrl and on the window that owns it. The
    // control must already be in a window.
    TQXControlImpl::Attach(refControl);
    const EventTypeSpec specs[] = {{kEventClassWindow, kEventWindowFocusAcquired},
                                   {kEventClassWindow, kEventWindowFocusRelinquish}};
    // Activation of the window is sent to the window and not to its controls, so each field
    // listens there with a handler of its own and gets itself back as user data.
    m_tqxWindowEventHandler.Install(GetWindowEventTarget(GetControlOwner()), 2, specs, this, s_WindowFocus);
    SetControlData(m_hctrl, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(m_uppKeyFilter),
                   &m_uppKeyFilter);
    SetControlData(m_hctrl, kControlEntireControl, kControlEditTextValidationProcTag, sizeof(m_uppValidation),
                   &m_uppValidation);
}

void TQXEditText::Detach()
{
    // This handler sits on the window, which can outlive the field, and carries a pointer to the
    // field. Left in place, it would be called with an object that is gone.
    m_tqxWindowEventHandler.Remove();
    TQXControlImpl::Detach();
}

OSStatus TQXEditText::InstallSelf(EventTargetRef refTarget)
{
    const EventTypeSpec specs[] = {{kEventClassControl, kEventControlSetCursor},
                                   {kEventClassControl, kEventControlSetFocusPart}};
    return InstallCarbonEventHandler(refTarget, 2, specs);
}

OSStatus TQXEditText::Create(WindowRef refWindow, const Rect* pBounds, CFStringRef refText, Boolean fPassword,
                             Boolean fSingleLine, const ControlFontStyleRec* pStyle)
{
    // If creation fails, nothing is attached and the platform's error is returned. If only the
    // single-line setting fails, its error is returned but the field stays attached and usable.
    ControlRef refControl = nullptr;
    OSStatus status = CreateEditUnicodeTextControl(refWindow, pBounds, refText, fPassword, pStyle, &refControl);
    if (status != noErr)
        return status;
    Attach(refControl);
    return SetSingleLine(fSingleLine);
}

// ---------------------------------------------------------------- configuration

void TQXEditText::SetType(Boolean fDouble, double dMax, double dMin, double dDefault, Boolean fOnReturnParentNotify,
                          CFStringRef refFormat)
{
    m_dMax = dMax;
    m_dMin = dMin;
    // The default is pulled into the range: with 0 to 100, a default of 150 becomes 100 and -5
    // becomes 0.
    m_dDefault = std::min(dMax, std::max(dMin, dDefault));
    // The lower limit decides the sign: -5 to 5 gives a signed type, which accepts a typed minus,
    // while 0 to 5 gives an unsigned one.
    m_fSigned = dMin < 0;
    // A null format leaves the one set earlier in place.
    if (refFormat)
        m_refFormat.Attach(refFormat, true);
    m_fOnReturnParentNotify = fOnReturnParentNotify;
    if (fDouble)
        m_nType = m_fSigned ? kTypeDoubleSigned : kTypeDoubleUnsigned;
    else
        m_nType = m_fSigned ? kTypeIntSigned : kTypeIntUnsigned;
    // Without a live control only the members are stored; the limit and the keyboard script are
    // left as they were.
    if (m_hctrl && IsValidControlHandle(m_hctrl)) {
        SetLimit();
        SetKeyScriptBehavior(kControlKeyScriptBehaviorRequiresRoman);
    }
}

void TQXEditText::SetType(Boolean fDouble, double dMax, double dMin, double dDefault, Boolean fOnReturnParentNotify,
                          const char* pcszFormat)
{
    TQXString strFormat(pcszFormat, CFStringEncoding(-1), kCFAllocatorDefault);
    SetType(fDouble, dMax, dMin, dDefault, fOnReturnParentNotify, static_cast<CFStringRef>(strFormat));
}

void TQXEditText::SetType(SInt32 nType, Boolean fOnReturnParentNotify)
{
    // Changes the type alone: range, default, format and suffix keep their earlier values.
    m_nType = nType;
    m_fOnReturnParentNotify = fOnReturnParentNotify;
    if (m_hctrl && IsValidControlHandle(m_hctrl)) {
        SetLimit();
        // The types are compared by number, so those limited to digits and signs must stay between
        // these two constants. They ask for a Roman keyboard, while text types accept any script.
        SetKeyScriptBehavior(nType >= kTypeDoubleSigned && nType <= kTypeDigitsAndPlus
                                 ? kControlKeyScriptBehaviorRequiresRoman
                                 : kControlKeyScriptBehaviorAllowAnyScript);
    }
}

// -1 means no limit, as the users of this member test for a value above zero. Types without a
// branch here keep the limit they have.
void TQXEditText::SetLimit()
{
    if (IsNumberEdit())
        m_nLimitText = -1;
    else if (m_nType == kTypeTextRestricted)
        m_nLimitText = kLimitRestricted;
    else if (m_nType == kTypeTextName)
        m_nLimitText = kLimitName;
}

void TQXEditText::SetSuffix(CFStringRef refSuffix)
{
    // Other types ignore a suffix, so the type has to be set first. The text on screen is not
    // touched; the suffix appears with the next SetText.
    if (!IsNumberEdit())
        return;
    m_refSuffix.Attach(refSuffix, true);
    if (m_hctrl && IsValidControlHandle(m_hctrl))
        SetLimit();
}

void TQXEditText::SetSuffix(const char* pcszSuffix)
{
    TQXString strSuffix(pcszSuffix, CFStringEncoding(-1), kCFAllocatorDefault);
    SetSuffix(static_cast<CFStringRef>(strSuffix));
}

void TQXEditText::SetSuffix(CFStringRef refID, CFBundleRef refBundle)
{
    TQXString strSuffix;
    strSuffix.CreateLocalizedString(refID, nullptr, refBundle);
    SetSuffix(static_cast<CFStringRef>(strSuffix));
}

void TQXEditText::SetFormat(CFStringRef refFormat)
{
    m_refFormat.Attach(refFormat, false);
}

void TQXEditText::SetFormat(const char* pcszFormat)
{
    // Null drops the stored format, after which SetDouble falls back to the default one.
    if (pcszFormat)
        m_refFormat.Create(pcszFormat, CFStringEncoding(-1), kCFAllocatorDefault);
    else
        m_refFormat.Release();
}

OSStatus TQXEditText::SetKeyScriptBehavior(UInt32 uBehavior)
{
    if (!m_hctrl)
        return paramErr;
    return SetControlData(m_hctrl, kControlEntireControl, kControlEditTextKeyScriptBehaviorTag, sizeof(uBehavior),
                          &uBehavior);
}

OSStatus TQXEditText::GetKeyScriptBehavior(UInt32& ruBehavior)
{
    if (!m_hctrl)
        return paramErr;
    return GetControlData(m_hctrl, kControlEntireControl, kControlEditTextKeyScriptBehaviorTag, sizeof(ruBehavior),
                          &ruBehavior, nullptr);
}

OSStatus TQXEditText::SetSingleLine(Boolean fSingleLine)
{
    if (!m_hctrl)
        return paramErr;
    return SetControlData(m_hctrl, kControlEntireControl, kControlEditTextSingleLineTag, sizeof(fSingleLine),
                          &fSingleLine);
}

OSStatus TQXEditText::GetSingleLine(Boolean* pfSingleLine)
{
    if (!m_hctrl || !pfSingleLine)
        return paramErr;
    return GetControlData(m_hctrl, kControlEntireControl, kControlEditTextSingleLineTag, sizeof(*pfSingleLine),
                          pfSingleLine, nullptr);
}

// ---------------------------------------------------------------- text

Boolean TQXEditText::GetText(CFStringRef* refString, Boolean fFullText)
{
    // On success the caller owns the string and must release it; on failure the result is null and
    // the return value false.
    if (!refString)
        return false;
    *refString = nullptr;
    CFStringRef refText = nullptr;
    if (!m_hctrl || GetControlData(m_hctrl, kControlEntireControl, kControlEditTextCFStringTag, sizeof(refText),
                                   &refText, nullptr) != noErr)
        return false;
    if (!refText)
        return false;
    // Without a suffix the text is handed out whole, so spaces in ordinary text do not cut it
    // short.
    if (fFullText || Length(m_refSuffix) == 0) {
        *refString = refText;
        return true;
    }
    // The number is what stands before the first space: '12.5 px' reads '12.5'.
    const CFRange space = CFStringFind(refText, CFSTR(" "), 0);
    if (space.location == kCFNotFound) {
        *refString = refText;
    } else {
        *refString = CFStringCreateWithSubstring(kCFAllocatorDefault, refText, CFRangeMake(0, space.location));
        // Just the part before the space leaves this method, so the full copy is released here. In
        // the other branch that copy itself goes to the caller.
        CFRelease(refText);
    }
    return *refString != nullptr;
}

Boolean TQXEditText::GetText(TQXString& refString, Boolean fFullText)
{
    CFStringRef refText = nullptr;
    if (!GetText(&refText, fFullText))
        return false;
    refString.Attach(refText, false);
    return true;
}

Boolean TQXEditText::GetText(char* pszString, SInt32 nMaxCount, Boolean fFullText)
{
    TQXString strText;
    return GetText(strText, fFullText) && strText.GetCString(pszString, nMaxCount, CFStringEncoding(-1));
}

Boolean TQXEditText::GetText(Str255 strString, Boolean fFullText)
{
    TQXString strText;
    // 256 bytes are the length byte and up to 255 characters of a Str255.
    return GetText(strText, fFullText) && strText.GetPascalString(strString, 256, CFStringEncoding(-1));
}

Boolean TQXEditText::GetTitleText(char* pszText, SInt32 nMaxCount)
{
    return GetText(pszText, nMaxCount, false);
}

void TQXEditText::SetTitleText(const char* pcszText)
{
    SetText(pcszText);
}

Boolean TQXEditText::SetText(CFStringRef refString)
{
    if (!m_hctrl || !refString)
        return false;
    // Asks for a redraw on the next update, as setting the data does not by itself promise one.
    Update();
    // Works on a copy, so the caller's string stays as it is when the suffix is added.
    TQXMutableString strText;
    strText.CreateMutable(refString, 0, kCFAllocatorDefault);
    // Expects text without the suffix: '12.5' becomes '12.5 px', but '12.5 px' would get a second
    // one. Callers that write back what they read must therefore read it with fFullText false. An
    // empty text becomes ' px', which GetText reads as empty again because the space is at
    // position 0.
    if (Length(m_refSuffix) > 0) {
        strText.Append(CFSTR(" "));
        strText.Append(m_refSuffix);
    }
    CFStringRef refText = strText;
    return SetControlData(m_hctrl, kControlEntireControl, kControlEditTextCFStringTag, sizeof(refText), &refText) ==
           noErr;
}

Boolean TQXEditText::SetText(const char* pcszString)
{
    TQXString strText(pcszString, CFStringEncoding(-1), kCFAllocatorDefault);
    return strText.IsValid() && SetText(static_cast<CFStringRef>(strText));
}

Boolean TQXEditText::SetText(ConstStr255Param strString)
{
    TQXString strText(strString, CFStringEncoding(-1), kCFAllocatorDefault);
    return strText.IsValid() && SetText(static_cast<CFStringRef>(strText));
}

void TQXEditText::GetSelection(SInt32& rnStart, SInt32& rnEnd)
{
    ControlEditTextSelectionRec selection = {0, 0};
    // A failed read counts as a caret at the start, where a minus may be typed but a decimal point
    // may not.
    if (!m_hctrl || GetControlData(m_hctrl, kControlEntireControl, kControlEditTextSelectionTag, sizeof(selection),
                                   &selection, nullptr) != noErr)
        selection = {0, 0};
    rnStart = selection.selStart;
    rnEnd = selection.selEnd;
}

void TQXEditText::SetSelection(SInt32 nStart, SInt32 nEnd)
{
    if (!m_hctrl)
        return;
    // The focus moves first, so that the selection is made in the field the user now types in.
    // This can set off the focus handler below, which is why CheckControlValue avoids it during a
    // focus change.
    SetKeyboardFocus(GetControlOwner(), m_hctrl, kControlEditTextPart);
    if (nEnd == -1) {
        TQXString strText;
        // -1 stands for the end of the text with its suffix: in '12.5 px' the range 0 to -1
        // becomes 0 to 7.
        nEnd = GetText(strText, true) ? SInt32(Length(strText)) : 0;
    }
    ControlEditTextSelectionRec selection = {SInt16(nStart), SInt16(nEnd)};
    SetControlData(m_hctrl, kControlEntireControl, kControlEditTextSelectionTag, sizeof(selection), &selection);
    Update();
}

// ---------------------------------------------------------------- numbers

Boolean TQXEditText::SetSInt(SInt32 uValue)
{
    TQXString strText;
    strText.CreateFormat(CFSTR("%d"), int(uValue));
    return strText.IsValid() && SetText(static_cast<CFStringRef>(strText));
}

Boolean TQXEditText::SetInt(UInt32 uValue)
{
    // The bits pass unchanged, which lets WriteNumber send -5 as 4294967291 and still show '-5'.
    return SetSInt(SInt32(uValue));
}

Boolean TQXEditText::SetDouble(double dValue, CFStringRef refFormat)
{
    // A double field uses its own format and ignores the argument; the argument counts for other
    // types. Either one must hold a conversion for exactly one double, since that is what is
    // passed to it.
    CFStringRef refUsed = IsDoubleEdit() ? static_cast<CFStringRef>(m_refFormat) : refFormat;
    // Declared outside the branch because refUsed may borrow its string until the text has been
    // formatted.
    TQXString strDefault;
    if (Length(refUsed) == 0) {
        strDefault.Create(kDefaultFormat, CFStringEncoding(-1), kCFAllocatorDefault);
        refUsed = strDefault;
    }
    TQXString strText;
    strText.CreateFormat(refUsed, dValue);
    return strText.IsValid() && SetText(static_cast<CFStringRef>(strText));
}

Boolean TQXEditText::SetDouble(double dValue, const char* pcszFormat)
{
    TQXString strFormat(pcszFormat, CFStringEncoding(-1), kCFAllocatorDefault);
    return SetDouble(dValue, static_cast<CFStringRef>(strFormat));
}

void TQXEditText::Corrected()
{
    // The beep tells the user, and the command tells the window at once, that the field no longer
    // holds what was typed.
    SysBeep(0);
    SendCommand(kNotifyChanged, nullptr);
}

// Integers and doubles are read alike; only the conversion, the default and
// the rewrite differ.
template <class T>
Boolean TQXEditText::ReadNumber(T& rData, Boolean fSysBeep)
{
    // Returns false when the number had to be replaced, and rData then holds the replacement. With
    // a range of 0 to 100, the text '250' yields 100 and false; with fSysBeep the field is also
    // rewritten to '100' and the window is told. Without fSysBeep the field keeps its text.
    TQXString strText;
    if (!GetText(strText, false)) {
        // If the text cannot be read, the default takes its place. The argument's value is
        // ignored; its type picks the integer or the double overload.
        rData = NumberDefault(rData);
        if (fSysBeep) {
            WriteNumber(rData);
            Corrected();
        }
        return false;
    }
    T value = ParseNumber(strText, rData);
    // For a text type the parsed value is returned as it is, without a range check.
    if (!IsNumberEdit()) {
        rData = value;
        return true;
    }
    const Boolean fResult = CheckRange(value, fSysBeep);
    rData = value;
    return fResult;
}

SInt32 TQXEditText::NumberDefault(SInt32) const
{
    // An integer field cuts its default towards zero: 7.9 is used as 7.
    return tqxTruncToSInt32(m_dDefault);
}

double TQXEditText::NumberDefault(double) const
{
    return m_dDefault;
}

SInt32 TQXEditText::ParseNumber(CFStringRef refText, SInt32)
{
    // Reads the leading integer: '12.7' gives 12, and text that does not start with a number gives
    // 0, which then goes through the range check like a typed 0.
    return CFStringGetIntValue(refText);
}

double TQXEditText::ParseNumber(CFStringRef refText, double)
{
    // Expects a point as decimal separator whatever the user's region, matching the '.' that the
    // key filter lets through.
    return CFStringGetDoubleValue(refText);
}

void TQXEditText::WriteNumber(SInt32 nValue)
{
    SetInt(UInt32(nValue));
}

void TQXEditText::WriteNumber(double dValue)
{
    SetDouble(dValue);
}

Boolean TQXEditText::GetInt(SInt32& rnData, Boolean fSysBeep)
{
    return ReadNumber(rnData, fSysBeep);
}

Boolean TQXEditText::GetInt(UInt32& ruData, Boolean fSysBeep)
{
    // Read and range-checked as a signed number, then handed over bit for bit, so -1 arrives as
    // 4294967295.
    SInt32 nValue = 0;
    const Boolean fResult = ReadNumber(nValue, fSysBeep);
    ruData = UInt32(nValue);
    return fResult;
}

Boolean TQXEditText::GetDouble(double& rdData, Boolean fSysBeep)
{
    return ReadNumber(rdData, fSysBeep);
}

Boolean TQXEditText::CheckRange(SInt32& rnData, Boolean fSysBeep)
{
    if (!IsRangeSet())
        return true;
    // The limits are cut towards zero like any other value here, so an upper limit of 10.9 lets 10
    // pass and turns 11 into 10.
    const SInt32 nMax = tqxTruncToSInt32(m_dMax);
    const SInt32 nMin = tqxTruncToSInt32(m_dMin);
    if (rnData > nMax)
        rnData = nMax;
    else if (rnData < nMin)
        rnData = nMin;
    else
        return true;
    // The flag decides only whether the field is rewritten and the window told; the value is
    // corrected and false returned either way.
    if (fSysBeep) {
        WriteNumber(rnData);
        Corrected();
    }
    return false;
}

Boolean TQXEditText::CheckRange(double& rdData, Boolean fSysBeep)
{
    if (!IsRangeSet())
        return true;
    // Outside the range the nearer limit replaces the value, and the result is false even when the
    // field is left alone.
    if (rdData > m_dMax || rdData < m_dMin) {
        rdData = rdData > m_dMax ? m_dMax : m_dMin;
        if (fSysBeep) {
            SetDouble(rdData, static_cast<CFStringRef>(m_refFormat));
            Corrected();
        }
        return false;
    }
    // A value within the range is shown as the format writes it, and read
    // back from that text: '2.26' becomes '2.3' and the value 2.3.
    if (fSysBeep && IsDoubleEdit()) {
        TQXString strDefault;
        CFStringRef refFormat = m_refFormat;
        if (Length(refFormat) == 0) {
            strDefault.Create(kDefaultFormat, CFStringEncoding(-1), kCFAllocatorDefault);
            refFormat = strDefault;
        }
        TQXString strFormatted;
        strFormatted.CreateFormat(refFormat, rdData);
        TQXString strText;
        // The suffix is left out of the comparison, since the formatted number has none; SetText
        // adds it again. Texts are compared, not values, so '2.50' is rewritten to '2.5' under
        // '%.1f'.
        if (strFormatted.IsValid() && GetText(strText, false) &&
            CFStringCompare(strFormatted, strText, 0) != kCFCompareEqualTo) {
            SetText(static_cast<CFStringRef>(strFormatted));
            rdData = CFStringGetDoubleValue(strFormatted);
            // No beep here: the number was acceptable and only its notation changed, but the
            // window still has to know.
            SendCommand(kNotifyChanged, nullptr);
        }
    }
    return true;
}

Boolean TQXEditText::CheckControlValue()
{
    // A field the user cannot reach, or one with automatic checking off, passes unchecked, so it
    // cannot hold up the window.
    if (!m_hctrl || !IsEnabled() || !IsVisible() || !m_fAutoCheck)
        return true;
    Boolean fPassed = true;
    if (IsIntEdit()) {
        SInt32 nValue = 0;
        // A rejected number has already been corrected on screen by this call. An accepted one is
        // written back in plain form, so '007' becomes '7'.
        fPassed = GetInt(nValue, true);
        if (fPassed)
            SetInt(UInt32(nValue));
    } else if (IsDoubleEdit()) {
        double dValue = 0;
        // Needs no write-back here, because CheckRange has already put the text into the field's
        // format.
        fPassed = GetDouble(dValue, true);
    } else if (m_nType == kTypeTextRestricted) {
        return true;
    } else {
        TQXString strText;
        // Read without the suffix because SetText appends it again.
        fPassed = GetText(strText, false);
        if (fPassed)
            SetText(static_cast<CFStringRef>(strText));
    }
    if (fPassed)
        return true;
    // Selecting moves the focus, which must not happen while it is moving.
    if (!m_fFocusProcess)
        SetSelection(0, -1);
    return false;
}

// ---------------------------------------------------------------- typing

Boolean TQXEditText::IsNavigationKey(SInt16 nCharCode)
{
    switch (nCharCode) {
    case kCharHome:
    case kCharEnd:
    case kCharTab:
    case kCharPageUp:
    case kCharPageDown:
    case kCharEscape:
        return true;
    default:
        // The four arrow keys have the consecutive codes 28 to 31.
        return nCharCode >= kCharLeftArrow && nCharCode <= kCharDownArrow;
    }
}

Boolean TQXEditText::CheckInputMinus()
{
    TQXString strText;
    SInt32 nStart = 0, nEnd = 0;
    GetSelection(nStart, nEnd);
    // A minus is accepted only in front and only once: in '12' it may be typed at position 0 but
    // not at 1, and in '-12' not at all. The suffix is not searched, so a hyphen there does no
    // harm.
    return !(GetText(strText, false) && Contains(strText, '-')) && nStart == 0;
}

Boolean TQXEditText::CheckInputDouble()
{
    TQXString strText;
    SInt32 nStart = 0, nEnd = 0;
    GetSelection(nStart, nEnd);
    // A point needs something before it and may occur once: '0.5' can be typed, '.5' cannot. A
    // point in the suffix does not count.
    return !(GetText(strText, false) && Contains(strText, '.')) && nStart != 0;
}

ControlKeyFilterResult TQXEditText::KeyFilter(ControlRef, SInt16*, SInt16* nCharCode, EventModifiers*)
{
    const SInt16 ch = nCharCode ? *nCharCode : 0;
    // Deleting must work whatever the type allows, and types numbered above the last restricted
    // one are not filtered at all.
    if (ch == kCharBackspace || ch == kCharDelete || m_nType > kTypeDigitsAndPlus)
        return kControlKeyFilterPassKey;
    bool fPass = true;
    switch (m_nType) {
    case kTypeText:
        // When Return is reported to the window it must not also put a line break into the text.
        // KeyFilterProc still posts the command after the key is blocked.
        fPass = !(m_fOnReturnParentNotify && IsReturnKey(ch));
        break;
    case kTypeTextRestricted:
        fPass = !IsReturnKey(ch) && !IsOneOf(ch, kRefusedRestricted);
        break;
    case kTypeTextName:
        fPass = !IsReturnKey(ch) && !IsOneOf(ch, kRefusedName);
        break;
    case kTypeDoubleSigned:
    case kTypeDoubleUnsigned:
    case kTypeIntSigned:
    case kTypeIntUnsigned:
        // Keys that move the caret or the focus also arrive as characters and must pass, or Tab
        // and the arrows would be dead in a number field. Return is not among them and stays out.
        if (IsDigit(ch))
            fPass = true;
        else if (ch == '-' && (m_nType == kTypeDoubleSigned || m_nType == kTypeIntSigned) && CheckInputMinus())
            fPass = true;
        else if (ch == '.' && IsDoubleEdit() && CheckInputDouble())
            fPass = true;
        else
            fPass = IsNavigationKey(ch);
        break;
    case kTypeDigitsAndPlus:
        fPass = IsDigit(ch) || ch == '+';
        break;
    default:
        break;
    }
    return fPass ? kControlKeyFilterPassKey : kControlKeyFilterBlockKey;
}

TQXEditText* TQXEditText::FromControl(ControlRef refControl)
{
    // The property may hold a toolkit object of another class; the cast then gives null and the
    // callbacks do nothing with it.
    return refControl ? dynamic_cast<TQXEditText*>(GetObjProperty(refControl)) : nullptr;
}

ControlKeyFilterResult TQXEditText::KeyFilterProc(ControlRef refControl, SInt16* nKeyCode, SInt16* nCharCode,
                                                  EventModifiers* uModifiers)
{
    TQXEditText* pEdit = FromControl(refControl);
    // Without a field behind the control there are no rules to apply, so typing goes on as usual.
    if (!pEdit)
        return kControlKeyFilterPassKey;
    const SInt16 ch = nCharCode ? *nCharCode : 0;
    const Boolean fReturn = pEdit->m_fOnReturnParentNotify && IsReturnKey(ch);

    // Escape skips the limit, so a full field can still report it to the window.
    if (pEdit->m_nLimitText > 0 && ch != kCharEscape) {
        TQXString strText;
        const CFIndex nLength = pEdit->GetText(strText, false) ? Length(strText) : 0;
        // The key has not been inserted yet, so equality already means full: with a limit of 255,
        // the 255th character goes in at length 254 and the next one is stopped here.
        if (nLength >= pEdit->m_nLimitText) {
            if (pEdit->IsNavigationKey(ch) || ch == kCharBackspace || ch == kCharDelete)
                return kControlKeyFilterPassKey;
            SInt32 nStart = 0, nEnd = 0;
            pEdit->GetSelection(nStart, nEnd);
            // A key that replaces a selection, or Return reported to the
            // window, does not make the text longer.
            if (nEnd - nStart <= 0 && !fReturn)
                return kControlKeyFilterBlockKey;
        }
    }

    const ControlKeyFilterResult result = pEdit->KeyFilter(refControl, nKeyCode, nCharCode, uModifiers);
    // The filter runs before the key changes the text. Posting delays the command to a later turn,
    // when the window can read the new text; sent directly, it would find the old one.
    if (result == kControlKeyFilterPassKey)
        pEdit->PostCommand(kNotifyChanged);
    // Posted even though the filter blocked the key, since for these fields Return is a message to
    // the window and not text.
    if (fReturn)
        pEdit->PostCommand(kNotifyReturn);
    if (ch == kCharEscape)
        pEdit->PostCommand(kNotifyEscape);
    return result;
}

// ---------------------------------------------------------------- other input

void TQXEditText::GetValidationChars(TQXMutableString& strPassUniChar, TQXMutableString& strDeleteUniChar)
{
    // Fills the two sets Validation works with: an empty pass set admits every character, and the
    // delete set removes even what the pass set admits. Line breaks survive only in plain text
    // fields that do not report Return.
    if (!(m_nType == kTypeText && !m_fOnReturnParentNotify))
        strDeleteUniChar.Append(kLineBreaks, kCFStringEncodingASCII);
    switch (m_nType) {
    case kTypeTextRestricted:
        strDeleteUniChar.Append(kCleanRestricted, kCFStringEncodingASCII);
        break;
    case kTypeTextName:
        strDeleteUniChar.Append(kCleanName, kCFStringEncodingASCII);
        break;
    case kTypeDoubleSigned:
        strPassUniChar.Append(kDigits, kCFStringEncodingASCII);
        strPassUniChar.Append("-.", kCFStringEncodingASCII);
        break;
    case kTypeDoubleUnsigned:
        strPassUniChar.Append(kDigits, kCFStringEncodingASCII);
        strPassUniChar.Append(".", kCFStringEncodingASCII);
        break;
    case kTypeIntSigned:
        strPassUniChar.Append(kDigits, kCFStringEncodingASCII);
        strPassUniChar.Append("-", kCFStringEncodingASCII);
        break;
    case kTypeIntUnsigned:
        strPassUniChar.Append(kDigits, kCFStringEncodingASCII);
        break;
    default:
        break;
    }
    if (IsNumberEdit())
        strDeleteUniChar.Append("\t ", kCFStringEncodingASCII);
}

void TQXEditText::Validation(ControlRef)
{
    TQXMutableString strPass, strDelete;
    // Both start as empty mutable strings, because GetValidationChars appends to them.
    strPass.CreateMutable(0, kCFAllocatorDefault);
    strDelete.CreateMutable(0, kCFAllocatorDefault);
    GetValidationChars(strPass, strDelete);

    TQXString strText;
    // Read without the suffix, whose letters the pass set of a number field would throw out;
    // SetText puts it back.
    if (GetText(strText, false)) {
        const CFIndex nLength = Length(strText);
        std::vector<UniChar> kept;
        kept.reserve(size_t(nLength));
        for (CFIndex i = 0; i < nLength; ++i) {
            const UniChar ch = CFStringGetCharacterAtIndex(strText, i);
            // In a signed integer field the pasted text '-1,2a3' keeps '-123': the comma and the
            // letter are not in the pass set.
            if (Length(strPass) > 0 && !Contains(strPass, ch))
                continue;
            if (Length(strDelete) > 0 && Contains(strDelete, ch))
                continue;
            kept.push_back(ch);
        }
        // Characters are only dropped, never replaced, so an equal length means the text is
        // unchanged and need not be set again.
        if (CFIndex(kept.size()) != nLength) {
            TQXString strCleaned(CFStringCreateWithCharacters(kCFAllocatorDefault, kept.data(), CFIndex(kept.size())),
                                 false);
            SetText(static_cast<CFStringRef>(strCleaned));
        }
    }

    // Reads the text again, since the cleaning above may have shortened it; the limit applies to
    // what is left. Of 300 characters in a name field, the first 255 stay.
    if (m_nLimitText > 0 && GetText(strText, false) && Length(strText) >= m_nLimitText) {
        TQXString strCut(
            CFStringCreateWithSubstring(kCFAllocatorDefault, strText, CFRangeMake(0, CFIndex(m_nLimitText))), false);
        SetText(static_cast<CFStringRef>(strCut));
    }
    // Sent at once, unlike in the key filter, because the text already has its final form here.
    SendCommand(kNotifyChanged, nullptr);
}

void TQXEditText::ValidationProc(ControlRef refControl)
{
    if (TQXEditText* pEdit = FromControl(refControl))
        pEdit->Validation(refControl);
}

// ---------------------------------------------------------------- appearance

OSStatus TQXEditText::Enable()
{
    // SetTextColor gives the text a fixed colour, so it has to be changed along with the state for
    // the field to look enabled or disabled.
    SetTextColor(kThemeTextColorDialogActive);
    return EnableControl(m_hctrl);
}

OSStatus TQXEditText::Disable()
{
    SetTextColor(kThemeTextColorDialogInactive);
    return DisableControl(m_hctrl);
}

void TQXEditText::SetTextColor(ThemeTextColor nColor)
{
    ControlFontStyleRec style = {};
    // The current style is read first and only the colour is changed, so font, size and alignment
    // set earlier survive.
    GetFontStyle(&style);
    style.flags |= kControlUseForeColorMask;
    // Asks for the theme's colour as used on a 32-bit colour screen.
    GetThemeTextColor(nColor, 32, true, &style.foreColor);
    SetFontStyle(&style);
}

// ---------------------------------------------------------------- events

OSStatus TQXEditText::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    // Event kinds are unique only within their class, so the class has to be tested before the
    // kind.
    if (GetEventClass(refEvent) == kEventClassControl) {
        switch (GetEventKind(refEvent)) {
        case kEventControlSetCursor:
            return HandleControlSetCursor(refHandlerCall, refEvent);
        case kEventControlSetFocusPart:
            return HandleControlSetFocusPart(refHandlerCall, refEvent);
        default:
            break;
        }
    }
    // Commands are left to the platform's own text handling further down.
    return eventNotHandledErr;
}

OSStatus TQXEditText::HandleControlSetCursor(EventHandlerCallRef, EventRef)
{
    // A hidden or disabled field leaves the cursor to the handlers further down.
    if (!IsVisible() || !IsEnabled())
        return eventNotHandledErr;
    // The cursor is a resource: the handle can be null if it was not found, and its master pointer
    // null if it was purged. Returning noErr afterwards ends the event, so no later handler puts
    // another cursor in place.
    if (CursHandle hCursor = GetCursor(iBeamCursor); hCursor && *hCursor)
        SetCursor(*hCursor);
    return noErr;
}

OSStatus TQXEditText::HandleControlSetFocusPart(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    TQXCarbonEvent event(refEvent, true);
    // Starts as true, so the event is left alone when the parameter is missing as well as when it
    // is set. The flag test stops a focus change caused by this handler from entering it again.
    Boolean fEverything = true;
    if (event.GetParameter(kEventParamControlFocusEverything, &fEverything) != noErr || fEverything ||
        m_fFocusProcess)
        return eventNotHandledErr;
    FocusProcessScope scope(m_fFocusProcess);
    // The result is not used: a bad number is corrected, but the focus move goes on. The open
    // scope keeps the check from selecting the text, which would move the focus back in the middle
    // of the change.
    CheckControlValue();
    // The call reference given, not the current-event members: the check
    // above may have dispatched to this object again.
    const OSStatus status = CallNextEventHandler(refHandlerCall, refEvent);
    // Read after the next handler has run, since handlers can write back the part that really took
    // the focus. No part means the field lost it.
    ControlPartCode nPart = kControlFocusNoPart;
    if (event.GetParameter(kEventParamControlPart, typeControlPartCode, sizeof(nPart), &nPart) == noErr)
        SendCommand(nPart == kControlFocusNoPart ? kNotifyFocusRelinquish : kNotifyFocusAcquired, nullptr);
    return status;
}

OSStatus TQXEditText::WindowFocus(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    const UInt32 uKind = GetEventKind(refEvent);
    if (GetEventClass(refEvent) != kEventClassWindow ||
        (uKind != kEventWindowFocusAcquired && uKind != kEventWindowFocusRelinquish) || m_fFocusProcess)
        return eventNotHandledErr;
    FocusProcessScope scope(m_fFocusProcess);
    ControlRef refFocus = nullptr;
    // Each field of the window gets this event, so only the one holding the keyboard focus may
    // check its value and report.
    if (!m_hctrl || GetKeyboardFocus(GetControlOwner(), &refFocus) != noErr || refFocus != m_hctrl)
        return eventNotHandledErr;
    CheckControlValue();
    const OSStatus status = CallNextEventHandler(refHandlerCall, refEvent);
    // Sent after the other handlers have run and while the flag is still set, so a focus change
    // made by the window in reply does not start another check.
    SendCommand(uKind == kEventWindowFocusAcquired ? kNotifyFocusAcquired : kNotifyFocusRelinquish, nullptr);
    return status;
}

OSStatus TQXEditText::s_WindowFocus(EventHandlerCallRef refHandlerCall, EventRef refEvent, void* pvUserData)
{
    // The pointer must be the TQXEditText address that Attach passed in. With several base
    // classes, a base pointer sent through void* could come back as a wrong address.
    auto* pEdit = static_cast<TQXEditText*>(pvUserData);
    if (!pEdit)
        return eventNotHandledErr;
    return pEdit->WindowFocus(refHandlerCall, refEvent);
}
