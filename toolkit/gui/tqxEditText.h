// TQXEditText: a platform edit-text control turned into a typed field.
//
// The kind decides which typed keys the key filter lets through, what the
// validation callback strips from pasted or dropped text and how long text
// may grow. Numbers are read with a range check that clamps, beeps and
// rewrites the field, and written in a display format followed by an
// optional unit suffix. The field tells its window what happened through
// toolkit command events: changes (1), Return (2), Escape (3), focus gained
// (4) and lost (5). Key filtering runs before the key reaches the text, so
// its notifies are posted; everything else sends them.
#pragma once

#include "platform/Carbon.h"
#include "platform/Cursors.h"
#include "tqxControlBase.h"
#include "tqxMutableString.h"
#include "tqxString.h"
#include "tqxtCarbonEventPatcher.h"

class TQXEditText : public TQXControlImpl {
public:
    enum : SInt32 {
        kTypeText = 0,
        kTypeTextRestricted = 1,
        kTypeTextName = 2,
        kTypeDoubleSigned = 3,
        kTypeDoubleUnsigned = 4,
        kTypeIntSigned = 5,
        kTypeIntUnsigned = 6,
        kTypeTextFree = 7,
        kTypeDigitsAndPlus = 8,
    };
    enum : SInt32 {
        kNotifyChanged = 1,
        kNotifyReturn = 2,
        kNotifyEscape = 3,
        kNotifyFocusAcquired = 4,
        kNotifyFocusRelinquish = 5,
    };

    explicit TQXEditText(ControlRef refControl);
    ~TQXEditText() override;

    // Also listens on the owning window's focus events and hands the
    // control the key filter and the validation callback.
    void Attach(ControlRef refControl) override;
    void Detach() override;
    // The text takes the theme's active or inactive dialog text colour.
    OSStatus Enable() override;
    OSStatus Disable() override;
    // A failed check selects the whole text, except during a focus change.
    Boolean CheckControlValue() override;

    virtual Boolean IsNavigationKey(SInt16 nCharCode);
    virtual ControlKeyFilterResult KeyFilter(ControlRef refControl, SInt16* nKeyCode, SInt16* nCharCode,
                                             EventModifiers* uModifiers);
    virtual void GetValidationChars(TQXMutableString& strPassUniChar, TQXMutableString& strDeleteUniChar);
    virtual void Validation(ControlRef refControl);
    virtual Boolean GetTitleText(char* pszText, SInt32 nMaxCount);
    virtual void SetTitleText(const char* pcszText);

    OSStatus InstallSelf(EventTargetRef refTarget) override;

    // Nothing in the dialog makes its fields this way; they come from the
    // interface description.
    OSStatus Create(WindowRef refWindow, const Rect* pBounds, CFStringRef refText, Boolean fPassword,
                    Boolean fSingleLine, const ControlFontStyleRec* pStyle);

    // Maximum before minimum. The default is kept within the range; the
    // current text is neither checked nor rewritten.
    void SetType(Boolean fDouble, double dMax, double dMin, double dDefault, Boolean fOnReturnParentNotify,
                 CFStringRef refFormat);
    void SetType(Boolean fDouble, double dMax, double dMin, double dDefault, Boolean fOnReturnParentNotify,
                 const char* pcszFormat);
    void SetType(SInt32 nType, Boolean fOnReturnParentNotify);
    void SetLimitText(SInt32 nLimit) { m_nLimitText = nLimit; }
    SInt32 GetLimitText() const { return m_nLimitText; }
    void LimitText(SInt32 nLimit) { m_nLimitText = nLimit; }

    // Only numeric fields take a suffix.
    void SetSuffix(CFStringRef refSuffix);
    void SetSuffix(const char* pcszSuffix);
    // The localized text for refID in refBundle (null: the main bundle).
    void SetSuffix(CFStringRef refID, CFBundleRef refBundle);
    // Takes over the caller's reference.
    void SetFormat(CFStringRef refFormat);
    // Null clears the format.
    void SetFormat(const char* pcszFormat);

    void SetAutoCheck(Boolean fAutoCheck) { m_fAutoCheck = fAutoCheck; }
    Boolean IsAutoCheck() const { return m_fAutoCheck; }
    double GetMaxRange() const { return m_dMax; }
    double GetMinRange() const { return m_dMin; }
    Boolean IsIntEdit() const { return m_nType == kTypeIntSigned || m_nType == kTypeIntUnsigned; }
    Boolean IsDoubleEdit() const { return m_nType == kTypeDoubleSigned || m_nType == kTypeDoubleUnsigned; }
    Boolean IsNumberEdit() const { return m_nType >= kTypeDoubleSigned && m_nType <= kTypeIntUnsigned; }

    OSStatus SetKeyScriptBehavior(UInt32 uBehavior);
    OSStatus GetKeyScriptBehavior(UInt32& ruBehavior);
    OSStatus SetSingleLine(Boolean fSingleLine);
    OSStatus GetSingleLine(Boolean* pfSingleLine);

    // fFullText false leaves out the suffix. The caller owns the string.
    Boolean GetText(CFStringRef* refString, Boolean fFullText);
    // The wrapper is left unchanged on failure.
    Boolean GetText(TQXString& refString, Boolean fFullText);
    Boolean GetText(char* pszString, SInt32 nMaxCount, Boolean fFullText);
    Boolean GetText(Str255 strString, Boolean fFullText);
    // The suffix is added; no notify is sent.
    Boolean SetText(CFStringRef refString);
    Boolean SetText(const char* pcszString);
    Boolean SetText(ConstStr255Param strString);

    // Both 0 when the selection cannot be read.
    void GetSelection(SInt32& rnStart, SInt32& rnEnd);
    // Takes the keyboard focus first; an end of -1 selects to the end.
    void SetSelection(SInt32 nStart, SInt32 nEnd);
    void GetSel(SInt32& rnStart, SInt32& rnEnd) { GetSelection(rnStart, rnEnd); }
    void SetSel(SInt32 nStart, SInt32 nEnd) { SetSelection(nStart, nEnd); }

    // Unreadable text gives the default; out-of-range numbers the nearest
    // bound. With fSysBeep the field is rewritten, beeps and notifies.
    Boolean GetInt(SInt32& rnData, Boolean fSysBeep);
    Boolean GetInt(UInt32& ruData, Boolean fSysBeep);
    Boolean GetDouble(double& rdData, Boolean fSysBeep);
    Boolean SetSInt(SInt32 uValue);
    Boolean SetInt(UInt32 uValue);
    // A floating-point field always writes in its own format.
    Boolean SetDouble(double dValue, CFStringRef refFormat);
    Boolean SetDouble(double dValue, const char* pcszFormat = nullptr);

protected:
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override;

    void InitMembers();
    void SetLimit();
    Boolean CheckRange(SInt32& rnData, Boolean fSysBeep);
    Boolean CheckRange(double& rdData, Boolean fSysBeep);
    // A minus sign only first and once; a decimal point once, never first.
    Boolean CheckInputMinus();
    Boolean CheckInputDouble();
    Boolean IsRangeSet() const { return m_dMin != 0 || m_dMax != 0 || m_dDefault != 0; }
    // Beeps once and tells the window the text was corrected.
    void Corrected();
    template <class T>
    Boolean ReadNumber(T& rData, Boolean fSysBeep);
    SInt32 NumberDefault(SInt32) const;
    double NumberDefault(double) const;
    static SInt32 ParseNumber(CFStringRef refText, SInt32);
    static double ParseNumber(CFStringRef refText, double);
    void WriteNumber(SInt32 nValue);
    void WriteNumber(double dValue);
    void SetTextColor(ThemeTextColor nColor);

    OSStatus HandleControlSetCursor(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    OSStatus HandleControlSetFocusPart(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    OSStatus WindowFocus(EventHandlerCallRef refHandlerCall, EventRef refEvent);

    static ControlKeyFilterResult KeyFilterProc(ControlRef refControl, SInt16* nKeyCode, SInt16* nCharCode,
                                                EventModifiers* uModifiers);
    static void ValidationProc(ControlRef refControl);
    static OSStatus s_WindowFocus(EventHandlerCallRef refHandlerCall, EventRef refEvent, void* pvUserData);
    static TQXEditText* FromControl(ControlRef refControl);

    SInt32 m_nType;
    Boolean m_fOnReturnParentNotify;
    Boolean m_fSigned;
    double m_dMin;
    double m_dMax;
    double m_dDefault;
    TQXString m_refFormat;
    TQXString m_refSuffix;
    Boolean m_fAutoCheck;
    SInt32 m_nLimitText;
    TQXCarbonEventPatcherT<TQXEditText> m_tqxWindowEventHandler;
    Boolean m_fFocusProcess;
    ControlKeyFilterUPP m_uppKeyFilter;
    ControlEditTextValidationUPP m_uppValidation;
};

// Saturating, where a plain conversion of a double outside the 32-bit range
// would be undefined.
SInt32 tqxTruncToSInt32(double dValue);
