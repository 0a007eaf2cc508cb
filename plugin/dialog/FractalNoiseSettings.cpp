/*
 * Runs the settings dialog: it fills the controls from the host's data, writes edits back and
 * supplies the preview with a rendering of what the controls show. A single table describes the
 * numeric fields, and setup, lookup, loading and storing are driven by it. Some values belong to
 * the host and travel through its parameter calls; the rest live in a settings record behind a
 * handle that is locked for access. In deferred mode numeric edits wait for OnOK, otherwise they
 * are applied field by field. An update lock keeps the preview from rendering while the controls
 * are being filled.
 */
#include "FractalNoiseSettings.h"

#include <cstring>
#include <iterator>

#include "FractalNoise.h"
#include "FractalParam.h"
#include "FractalSettings.h"
#include "PIHandle.h"
#include "PIOffscreen.h"
#include "PreviewImage.h"
#include "tqxString.h"

namespace {

// These numbers serve twice: _AttachControls looks the controls up by them, and
// HandleEventCurrentSelf matches the command IDs that the controls send against them.
constexpr SInt32 kIDFractalType = 112;
constexpr SInt32 kIDInvert = 113;
constexpr SInt32 kIDColor = 114;
constexpr SInt32 kIDComposite = 115;
constexpr SInt32 kIDPerspective = 132;
constexpr SInt32 kIDRefreshSeed = 141;
constexpr SInt32 kIDPreview = 91;
constexpr SInt32 kIDCheckPreview = 92;
constexpr SInt32 kIDRefresh = 93;
constexpr SInt32 kIDZoomIn = 94;
constexpr SInt32 kIDZoomOut = 95;

// Notify codes of a numeric field's commands.
constexpr SInt32 kNotifyChanged = 1;
constexpr SInt32 kNotifyReturn = 2;
constexpr SInt32 kNotifyEscape = 3;
constexpr SInt32 kNotifyLostFocus = 5;

constexpr UInt32 kColorSwatchType = 2;
constexpr SInt32 kSeedModulus = 9999;

// The order is part of the stored data: the settings hold the menu position counted from 1, so the
// first entry is stored as 1 and the ring entry as 3. Reordering would change the meaning of saved
// settings.
const char* const kFractalTypeKeys[] = {
    "IDS_FRACTALTYPE_CLOUD",
    "IDS_FRACTALTYPE_TURBULENCE",
    "IDS_FRACTALTYPE_RING",
    "IDS_FRACTALTYPE_ANNUAL_RING",
};

// As with the fractal types, a position counted from 1 is what gets stored; the alpha entry is 3.
const char* const kCompositeKeys[] = {
    "IDS_COMPOSITE_SRC_COPY",     "IDS_COMPOSITE_OVERWRITE",      "IDS_COMPOSITE_ALPHA",
    "IDS_COMPOSITE_BRIGHTNESS",   "IDS_COMPOSITE_SATURATION",     "IDS_COMPOSITE_ADD_PIN",
    "IDS_COMPOSITE_ADD_MAX",      "IDS_COMPOSITE_ADD_MIN",        "IDS_COMPOSITE_SUB_PIN",
    "IDS_COMPOSITE_ABSOLUTE_VALUE", "IDS_COMPOSITE_MULTIPLICATION", "IDS_COMPOSITE_SCREEN",
};

CFBundleRef PluginBundle()
{
    // The caller does not own the returned reference, and it is null when no bundle with this
    // identifier is loaded.
    return CFBundleGetBundleWithIdentifier(CFSTR(FN_BUNDLE_IDENTIFIER));
}

void FillMenu(TQXPopupButton& popup, const char* const* keys, size_t count)
{
    // Emptying the menu first keeps a second fill from doubling the entries.
    popup.ResetContent();
    for (size_t i = 0; i < count; ++i) {
        TQXString key(keys[i], kCFStringEncodingUTF8, kCFAllocatorDefault);
        TQXString text;
        text.CreateLocalizedString(key, nullptr, PluginBundle());
        // The attribute keeps characters such as "(" or "/" in a translated text from being read
        // as menu commands.
        popup.AppendMenuItemText(text, kMenuItemAttrIgnoreMeta, 0, nullptr);
    }
}

// The packed record leaves doubles unaligned: fields by offset go through
// memcpy.
template <typename T>
T SettingAt(const FRACTAL_SETTINGS& settings, size_t offset)
{
    // T decides how many bytes are copied, so it must match the type of the field at that offset:
    // double where the table says fDouble, SInt32 otherwise.
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&settings) + offset, sizeof value);
    return value;
}

template <typename T>
void StoreSettingAt(FRACTAL_SETTINGS& settings, size_t offset, T value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&settings) + offset, &value, sizeof value);
}

// The animatable values the dialog shows, by host index.
enum : SInt32 { kParamTime, kParamContrast, kParamBrightness, kParamOffsetX, kParamOffsetY };

// Converting a double outside the target's range is undefined in C++, so both ends are held first.
// Fractions are cut off: 99.7 gives 99, -5 gives 0 and 5e9 gives 4294967295.
UInt32 HoldToUInt32(double value)
{
    if (!(value > 0.0))  // NaN too
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return UInt32(value);
}

}  // namespace

#define FN_SETTING(field) offsetof(FRACTAL_SETTINGS, field)
// Each row gives the control ID, the edit member, its arrows or null, whether it is
// floating-point, minimum, maximum, default, text limit, host parameter index and record offset. A
// row with an index of 0 or more is a host value, and its offset of 0 is only a filler; a row with
// -1 lives in the settings record at its offset. Row order matters, because the position constants
// further down and the perspective loops rely on it. A new row also needs the array size and
// kFieldCount changed.
const CMFractalNoiseSettings::FIELD CMFractalNoiseSettings::s_aFields[18] = {
    {100, &CMFractalNoiseSettings::m_editTime, &CMFractalNoiseSettings::m_arrowsTime, true, -10000, 10000, 0, 6,
     kParamTime, 0},
    {102, &CMFractalNoiseSettings::m_editRandomSeed, nullptr, false, 0, 9999, 1, 0, -1, FN_SETTING(nRandomSeed)},
    {104, &CMFractalNoiseSettings::m_editContrast, &CMFractalNoiseSettings::m_arrowsContrast, false, 0, 1000, 100, 4,
     kParamContrast, 0},
    {106, &CMFractalNoiseSettings::m_editBrightness, &CMFractalNoiseSettings::m_arrowsBrightness, false, -100, 100, 0,
     4, kParamBrightness, 0},
    {108, &CMFractalNoiseSettings::m_editOffsetX, &CMFractalNoiseSettings::m_arrowsOffsetX, true, -50000, 50000, 0, 6,
     kParamOffsetX, 0},
    {110, &CMFractalNoiseSettings::m_editOffsetY, &CMFractalNoiseSettings::m_arrowsOffsetY, true, -50000, 50000, 0, 6,
     kParamOffsetY, 0},
    {116, &CMFractalNoiseSettings::m_editOpacity, &CMFractalNoiseSettings::m_arrowsOpacity, false, 0, 100, 100, 3, -1,
     FN_SETTING(nOpacity)},
    {118, &CMFractalNoiseSettings::m_editRotate, &CMFractalNoiseSettings::m_arrowsRotate, true, -360, 360, 0, 5, -1,
     FN_SETTING(dRotate)},
    {120, &CMFractalNoiseSettings::m_editComplexity, &CMFractalNoiseSettings::m_arrowsComplexity, true, 1, 10, 3, 3,
     -1, FN_SETTING(dComplexity)},
    {122, &CMFractalNoiseSettings::m_editMeshWidth, &CMFractalNoiseSettings::m_arrowsMeshWidth, true, 1, 10000, 100,
     6, -1, FN_SETTING(dMeshWidth)},
    {124, &CMFractalNoiseSettings::m_editMeshHeight, &CMFractalNoiseSettings::m_arrowsMeshHeight, true, 1, 10000,
     100, 6, -1, FN_SETTING(dMeshHeight)},
    {126, &CMFractalNoiseSettings::m_editRepeatX, &CMFractalNoiseSettings::m_arrowsRepeatX, false, 1, 100, 10, 3, -1,
     FN_SETTING(nRepeatX)},
    {128, &CMFractalNoiseSettings::m_editRepeatY, &CMFractalNoiseSettings::m_arrowsRepeatY, false, 1, 100, 10, 3, -1,
     FN_SETTING(nRepeatY)},
    {130, &CMFractalNoiseSettings::m_editRepeatTime, &CMFractalNoiseSettings::m_arrowsRepeatTime, false, 1, 100, 10,
     3, -1, FN_SETTING(nRepeatTime)},
    {133, &CMFractalNoiseSettings::m_editPersAngle, &CMFractalNoiseSettings::m_arrowsPersAngle, false, 5, 175, 45, 3,
     -1, FN_SETTING(nPersAngle)},
    {135, &CMFractalNoiseSettings::m_editPersCenterX, &CMFractalNoiseSettings::m_arrowsPersCenterX, true, -50000,
     50000, 0, 6, -1, FN_SETTING(dPersCenterX)},
    {137, &CMFractalNoiseSettings::m_editPersCenterY, &CMFractalNoiseSettings::m_arrowsPersCenterY, true, -50000,
     50000, 0, 6, -1, FN_SETTING(dPersCenterY)},
    {139, &CMFractalNoiseSettings::m_editPersRotate, &CMFractalNoiseSettings::m_arrowsPersRotate, true, -360, 360, 0,
     4, -1, FN_SETTING(dPersRotate)},
};
#undef FN_SETTING

namespace {

// Positions in the field table.
constexpr size_t kFieldOffsetY = 5;
constexpr size_t kFieldOpacity = 6;
// From this row to the end of the table are the perspective fields, which the loops starting here
// enable, disable and store as a group.
constexpr size_t kFieldPersAngle = 14;
constexpr size_t kFieldCount = 18;

}  // namespace

// All controls start detached and are bound by _AttachControls once the window exists. The update
// lock starts at 1, so a change notification that comes before HandleInitWindow is done cannot
// start a render.
CMFractalNoiseSettings::CMFractalNoiseSettings()
    : m_editTime(nullptr), m_editRandomSeed(nullptr), m_editContrast(nullptr), m_editBrightness(nullptr),
      m_editOffsetX(nullptr), m_editOffsetY(nullptr), m_editOpacity(nullptr), m_editRotate(nullptr),
      m_editComplexity(nullptr), m_editMeshWidth(nullptr), m_editMeshHeight(nullptr), m_editRepeatX(nullptr),
      m_editRepeatY(nullptr), m_editRepeatTime(nullptr), m_editPersAngle(nullptr), m_editPersCenterX(nullptr),
      m_editPersCenterY(nullptr), m_editPersRotate(nullptr), m_btnColor(nullptr), m_checkInvert(nullptr),
      m_checkPerspective(nullptr), m_popupComposite(nullptr), m_popupFractalType(nullptr),
      m_btnRefreshSeed(nullptr), m_preview(this), m_nUpdateLock(1), m_checkPreview(nullptr), m_btnRefresh(nullptr),
      m_btnZoomIn(nullptr), m_btnZoomOut(nullptr)
{
    CFBundleRef bundle = PluginBundle();
    m_refBundle = bundle;
    // The lookup gives no ownership, so the bundle is retained for the member; CFRetain must not
    // be given null.
    if (bundle)
        CFRetain(bundle);
    std::memset(&m_epiRecord, 0, sizeof m_epiRecord);
    m_nUpdateLock = 1;
}

CMFractalNoiseSettings::~CMFractalNoiseSettings() = default;

WindowRef CMFractalNoiseSettings::Create(EPIRECORD* record)
{
    // Only the record itself is copied; the handles and procedure tables in it still refer to the
    // host's. This comes before the window is made because HandleInitWindow and UpdateControls
    // work from the copy.
    std::memcpy(&m_epiRecord, record, sizeof m_epiRecord);
    const OSStatus status = CreateNibWindow(CFSTR("Dialog"), CFSTR("DialogSettings"), m_refBundle);
    return status == noErr ? m_hwnd : nullptr;
}

void CMFractalNoiseSettings::_AttachControls()
{
    // The vector holds plain pointers to members of this object and owns nothing. Its order is the
    // order of the calls below: the edit fields, then the arrows, then the remaining controls.
    auto attach = [this](TQXControlImpl& control, SInt32 id) {
        control.Attach(GetControlByID(id));
        m_vectorControls.push_back(&control);
    };
    for (const FIELD& field : s_aFields)
        attach(this->*field.pEdit, field.nID);
    // Arrows have the ID after their field's, so field 100 is paired with control 101. The seed
    // field has no arrows and is passed over.
    for (const FIELD& field : s_aFields)
        if (field.pArrows)
            attach(this->*field.pArrows, field.nID + 1);
    attach(m_btnRefreshSeed, kIDRefreshSeed);
    attach(m_popupFractalType, kIDFractalType);
    attach(m_checkInvert, kIDInvert);
    attach(m_checkPerspective, kIDPerspective);
    attach(m_popupComposite, kIDComposite);
    attach(m_btnColor, kIDColor);
    attach(m_preview, kIDPreview);
    attach(m_checkPreview, kIDCheckPreview);
    attach(m_btnRefresh, kIDRefresh);
    attach(m_btnZoomIn, kIDZoomIn);
    attach(m_btnZoomOut, kIDZoomOut);
}

Boolean CMFractalNoiseSettings::HandleInitWindow()
{
    // Held at 1 until the controls have their values, since HandleEditChange would otherwise
    // render a half-filled dialog.
    m_nUpdateLock = 1;
    for (size_t i = 0; i < kFieldCount; ++i) {
        const FIELD& field = s_aFields[i];
        CMEditText& edit = this->*field.pEdit;
        // The type has to be set before the arrows are linked: CMLittleArrows::SetEditControl asks
        // the field whether it is floating-point to choose its increment. Note that the maximum is
        // passed before the minimum, the reverse of the table's order.
        edit.SetType(field.fDouble, field.dMax, field.dMin, field.dDefault, true, CFStringRef(nullptr));
        if (field.pArrows)
            (this->*field.pArrows).SetEditControl(&edit, 1, true, false);
        // A limit of 0 in the table means that no limit is set here; the seed row uses this.
        if (field.nLimitText > 0)
            edit.SetLimitText(field.nLimitText);
        // The menus are filled partway through the fields; what counts is that they have their
        // entries before UpdateControls selects one.
        if (i == kFieldOffsetY) {
            FillMenu(m_popupFractalType, kFractalTypeKeys, std::size(kFractalTypeKeys));
            FillMenu(m_popupComposite, kCompositeKeys, std::size(kCompositeKeys));
        }
    }
    m_btnColor.SetType(kColorSwatchType);
    m_preview.Init(&m_epiRecord, m_refBundle);

    // In the read-only case UpdateControls disables the check box and the preview buttons, so they
    // are left alone here.
    if (!IsParamsReadOnly()) {
        m_checkPreview.SetCheck(m_preview.IsPreviewShown() ? 1 : 0);
        if (!m_preview.IsPreviewShown()) {
            DisableControl(m_btnRefresh);
            DisableControl(m_btnZoomIn);
            DisableControl(m_btnZoomOut);
        }
    }
    UpdateControls();
    // Released only after UpdateControls, so that the first preview is made from complete values.
    m_nUpdateLock = 0;
    if (m_preview.IsPreviewShown())
        RequestComposite();
    if (IsDeferred()) {
        SetUserFocusWindow(m_hwnd);
        ::AdvanceKeyboardFocus(m_hwnd);
    }
    return true;
}

void CMFractalNoiseSettings::EnablePerspective(Boolean fEnable)
{
    for (size_t i = kFieldPersAngle; i < kFieldCount; ++i) {
        CMEditText& edit = this->*s_aFields[i].pEdit;
        // Dereferenced without a test, so each row from kFieldPersAngle on must have arrows.
        CMLittleArrows& arrows = this->*s_aFields[i].pArrows;
        if (fEnable) {
            edit.Enable();
            EnableControl(arrows);
        } else {
            edit.Disable();
            DisableControl(arrows);
        }
    }
}

// Loads the controls from the host values and the settings record. It leaves the update lock
// alone, so callers raise the lock around it and ask for a preview afterwards. If the settings
// cannot be locked, the controls stay as they are.
void CMFractalNoiseSettings::UpdateControls()
{
    PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
    auto* stored = static_cast<FRACTAL_SETTINGS*>(handle.Lock());
    if (!stored)
        return;
    FRACTAL_SETTINGS settings;
    std::memcpy(&settings, stored, sizeof settings);

    // With read-only parameters the host's fields are disabled and their text is not refreshed.
    // With writable ones they are filled from pdParamValues, or keep their text when that pointer
    // is null.
    if (IsParamsReadOnly()) {
        for (size_t i = 0; i < kFieldCount; ++i)
            if (s_aFields[i].nParam >= 0)
                (this->*s_aFields[i].pEdit).Disable();
        DisableControl(m_checkPreview);
        DisableControl(m_btnRefresh);
        DisableControl(m_btnZoomIn);
        DisableControl(m_btnZoomOut);
    } else if (const double* values = m_epiRecord.pdParamValues) {
        m_editTime.SetDouble(values[kParamTime]);
        m_editContrast.SetInt(HoldToUInt32(values[kParamContrast]));
        // Brightness goes from -100 to 100 and so needs the signed setter; contrast starts at 0
        // and can use the unsigned one.
        m_editBrightness.SetSInt(TruncateToSInt32(values[kParamBrightness], 0));
        m_editOffsetX.SetDouble(values[kParamOffsetX]);
        m_editOffsetY.SetDouble(values[kParamOffsetY]);
    }

    for (const FIELD& field : s_aFields) {
        // Host values were dealt with above, and their offset of 0 would read the wrong data here.
        if (field.nParam >= 0)
            continue;
        CMEditText& edit = this->*field.pEdit;
        if (field.fDouble)
            edit.SetDouble(SettingAt<double>(settings, field.uOffset));
        else
            edit.SetInt(UInt32(SettingAt<SInt32>(settings, field.uOffset)));
    }
    // The record counts menu entries from 1 and SetCurSel from 0, so a stored 1 selects the first
    // entry.
    m_popupFractalType.SetCurSel(settings.nFractalType - 1);
    m_checkInvert.SetCheck(settings.nInvert & 0xFF);
    m_popupComposite.SetCurSel(settings.nComposite - 1);
    m_checkPerspective.SetCheck(settings.nPerspective & 0xFF);
    EnablePerspective(settings.nPerspective != 0);

    const UInt32 color = settings.uColor;
    // Multiplying by 257 spreads a byte over the full 16-bit range: 0xFF becomes 0xFFFF and 0x80
    // becomes 0x8080. Red is the low byte of the packed word, and the top byte is ignored.
    m_btnColor.m_rgbColor.red = UInt16((color & 0xFF) * 257);
    m_btnColor.m_rgbColor.green = UInt16(((color >> 8) & 0xFF) * 257);
    m_btnColor.m_rgbColor.blue = UInt16(((color >> 16) & 0xFF) * 257);
    m_btnColor.SetColorImage(m_btnColor.m_rgbColor);
}

// Finds the row whose edit field has this ID. Null means the command is not from a numeric field,
// which also holds for the arrows' IDs such as 101.
const CMFractalNoiseSettings::FIELD* CMFractalNoiseSettings::FindField(UInt32 uCommandID) const
{
    for (const FIELD& field : s_aFields)
        if (UInt32(field.nID) == uCommandID)
            return &field;
    return nullptr;
}

OSStatus CMFractalNoiseSettings::HandleEventCurrentSelf(EventHandlerCallRef, EventRef refEvent)
{
    if (GetEventClass(refEvent) != kEventClassCommand || GetEventKind(refEvent) != kEventCommandProcess)
        return eventNotHandledErr;
    HICommandExtended command;
    // If the record cannot be read it is zeroed, which clears the attribute tested next, and the
    // event counts as not handled.
    if (GetEventParameter(refEvent, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                          &command) != noErr)
        std::memset(&command, 0, sizeof command);
    // The source field holds a control only when this attribute is set, so commands from menus are
    // turned away before it is read.
    if (!(command.attributes & kHICommandFromControl))
        return eventNotHandledErr;
    SInt32 notify = 0;
    // A missing notify code becomes 0. For a numeric field that means not handled, while buttons,
    // menus and check boxes are dispatched by ID whatever the code is.
    if (GetEventParameter(refEvent, kEventParamTQXNotify, typeSInt32, nullptr, sizeof notify, nullptr, &notify) !=
        noErr)
        notify = 0;
    const UInt32 id = command.commandID;
    ControlRef source = command.source.control;

    if (FindField(id)) {
        switch (notify) {
        case kNotifyReturn:
        case kNotifyLostFocus: return HandleEditApply(id, source, notify);
        case kNotifyChanged: return HandleEditChange(id, source, notify);
        case kNotifyEscape: return HandleEditEsc(id, source, notify);
        default: return eventNotHandledErr;
        }
    }
    switch (id) {
    case kIDFractalType: return OnChangeFractalType(id, source, notify);
    case kIDInvert: return OnCheckReverse(id, source, notify);
    case kIDColor: return HandleColorChanged(id, source, notify);
    case kIDComposite: return HandleChangeCompositeMode(id, source, notify);
    case kIDPerspective: return OnCheckUsePers(id, source, notify);
    case kIDRefreshSeed: return OnButtonRefreshSeed(id, source, notify);
    case kIDCheckPreview: return HandleCheckPreview(id, source, notify);
    case kIDRefresh: return HandleButtonRefresh(id, source, notify);
    case kIDZoomIn:
    case kIDZoomOut: return HandleButtonScaleChange(id, source, notify);
    default: return eventNotHandledErr;
    }
}

void CMFractalNoiseSettings::UpdatePreview()
{
    // Both conditions matter: the lock is up while the controls are being filled, and a cleared
    // check box means that no preview is wanted.
    if (m_nUpdateLock == 0 && m_checkPreview.GetCheck())
        m_preview.UpdatePreview();
}

OSStatus CMFractalNoiseSettings::HandleEditChange(UInt32, ControlRef, SInt32)
{
    if (m_nUpdateLock == 0 && m_checkPreview.GetCheck()) {
        // Runs while the user types, before anything is stored. That works because DoFilter takes
        // the numbers from the edit fields rather than from the record.
        m_preview.UpdatePreview();
        m_preview.Draw(true);
    }
    return noErr;
}

// Copies one field's number into the record and leaves the record untouched if the text cannot be
// read. It is only for rows whose nParam is negative: a host row has offset 0 and would overwrite
// the start of the record.
Boolean CMFractalNoiseSettings::ReadSetting(const FIELD& field, FRACTAL_SETTINGS& settings, Boolean fSysBeep)
{
    CMEditText& edit = this->*field.pEdit;
    if (field.fDouble) {
        double value;
        if (!edit.GetDouble(value, fSysBeep))
            return false;
        StoreSettingAt(settings, field.uOffset, value);
    } else {
        SInt32 value;
        if (!edit.GetInt(value, fSysBeep))
            return false;
        StoreSettingAt(settings, field.uOffset, value);
    }
    return true;
}

// Stores one field after Return or loss of focus. In deferred mode it does nothing, because OnOK
// collects the fields instead. Text that cannot be read ends the call early, so nothing is stored
// and Return does not move the focus on.
OSStatus CMFractalNoiseSettings::HandleEditApply(UInt32 uCommandID, ControlRef, SInt32 nNotify)
{
    const FIELD* field = FindField(uCommandID);
    if (IsDeferred() || !field)
        return noErr;
    CMEditText& edit = this->*field->pEdit;
    if (field->nParam >= 0) {
        if (!IsParamsReadOnly()) {
            double value;
            if (field->fDouble) {
                if (!edit.GetDouble(value, true))
                    return noErr;
            } else {
                SInt32 n;
                if (!edit.GetInt(n, true))
                    return noErr;
                // The host takes its parameters as doubles, so whole-number fields are widened.
                value = double(n);
            }
            m_epiRecord.pParamProcs->SetValue(value, field->nParam);
        }
    } else {
        // Only the one field that ReadSetting writes is initialised; nothing else in this
        // temporary may be read or copied.
        FRACTAL_SETTINGS read;
        if (!ReadSetting(*field, read, true))
            return noErr;
        PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
        auto* stored = static_cast<unsigned char*>(handle.Lock());
        const size_t size = field->fDouble ? sizeof(double) : sizeof(SInt32);
        const unsigned char* fresh = reinterpret_cast<const unsigned char*>(&read) + field->uOffset;
        // Compared by value, so that a NaN on either side counts as a change.
        const bool changed = field->fDouble
                                 ? !(SettingAt<double>(read, field->uOffset) ==
                                     SettingAt<double>(*reinterpret_cast<FRACTAL_SETTINGS*>(stored), field->uOffset))
                                 : std::memcmp(stored + field->uOffset, fresh, size) != 0;
        // Losing the focus also leads here, so the host is told only of a real difference; tabbing
        // through unchanged fields does not mark the settings as changed.
        if (changed) {
            std::memcpy(stored + field->uOffset, fresh, size);
            m_epiRecord.pParamProcs->SettingsChanged(m_epiRecord.hSettings);
        }
    }
    if (nNotify == kNotifyReturn)
        ::AdvanceKeyboardFocus(m_hwnd);
    return noErr;
}

// Throws the typed text away by reloading the field from its source: the host for a parameter, the
// record for a setting. Deferred mode ignores it, as does a host field that is read-only.
OSStatus CMFractalNoiseSettings::HandleEditEsc(UInt32 uCommandID, ControlRef, SInt32)
{
    const FIELD* field = FindField(uCommandID);
    if (IsDeferred() || !field)
        return noErr;
    CMEditText& edit = this->*field->pEdit;
    if (field->nParam >= 0) {
        if (IsParamsReadOnly())
            return noErr;
        double value = 0.0;
        // Asks the host for the present value instead of using pdParamValues, which dates from the
        // last record copied.
        m_epiRecord.pParamProcs->GetValue(&value, field->nParam);
        if (field->nParam == kParamContrast)
            edit.SetInt(UInt32(TruncateToSInt32(value, 0)));
        else if (field->nParam == kParamBrightness)
            edit.SetSInt(TruncateToSInt32(value, 0));
        else
            edit.SetDouble(value);
        ::ClearKeyboardFocus(m_hwnd);
    } else {
        PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
        const auto* stored = static_cast<const FRACTAL_SETTINGS*>(handle.Lock());
        if (field->fDouble)
            edit.SetDouble(SettingAt<double>(*stored, field->uOffset));
        else
            edit.SetInt(UInt32(SettingAt<SInt32>(*stored, field->uOffset)));
        ::ClearKeyboardFocus(m_hwnd);
    }
    // The preview was last drawn from the text just thrown away.
    UpdatePreview();
    return noErr;
}

// Shared path for controls whose change takes effect immediately. The callback writes into the
// locked record first, then the host is told, and then the preview is redrawn, so both see the new
// value.
template <class Store>
void CMFractalNoiseSettings::StoreAtOnce(Store store)
{
    PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
    store(*static_cast<FRACTAL_SETTINGS*>(handle.Lock()));
    m_epiRecord.pParamProcs->SettingsChanged(m_epiRecord.hSettings);
    UpdatePreview();
}

OSStatus CMFractalNoiseSettings::OnChangeFractalType(UInt32, ControlRef, SInt32)
{
    // The control's value counts from 1, which is the form the record keeps, so nothing is
    // subtracted here as it is in UpdateControls.
    StoreAtOnce([this](FRACTAL_SETTINGS& s) { s.nFractalType = GetControl32BitValue(m_popupFractalType); });
    return noErr;
}

OSStatus CMFractalNoiseSettings::OnCheckReverse(UInt32, ControlRef, SInt32)
{
    StoreAtOnce([this](FRACTAL_SETTINGS& s) { s.nInvert = m_checkInvert.GetCheck(); });
    return noErr;
}

OSStatus CMFractalNoiseSettings::HandleChangeCompositeMode(UInt32, ControlRef, SInt32)
{
    StoreAtOnce([this](FRACTAL_SETTINGS& s) { s.nComposite = GetControl32BitValue(m_popupComposite); });
    return noErr;
}

OSStatus CMFractalNoiseSettings::OnCheckUsePers(UInt32, ControlRef, SInt32)
{
    StoreAtOnce([this](FRACTAL_SETTINGS& s) {
        s.nPerspective = m_checkPerspective.GetCheck();
        // The dependent fields follow the check box at once, before the preview is redrawn.
        EnablePerspective(s.nPerspective != 0);
    });
    return noErr;
}

OSStatus CMFractalNoiseSettings::OnButtonRefreshSeed(UInt32, ControlRef, SInt32)
{
    StoreAtOnce([this](FRACTAL_SETTINGS& s) {
        const UInt32 tick = TickCount();
        // One step of a linear congruential generator on the tick count, with the unsigned product
        // wrapping at 32 bits. The shift keeps the upper 16 bits and the remainder falls in 0 to
        // 9998, within the seed field's range. A tick count of 1 gives 1103527590, shifted 16838,
        // and so a seed of 6839.
        s.nRandomSeed = SInt32(((tick * 1103515245u + 12345u) >> 16) % UInt32(kSeedModulus));
        m_editRandomSeed.SetInt(UInt32(s.nRandomSeed));
    });
    return noErr;
}

OSStatus CMFractalNoiseSettings::HandleColorChanged(UInt32 uCommandID, ControlRef, SInt32)
{
    PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
    auto* settings = static_cast<FRACTAL_SETTINGS*>(handle.Lock());
    if (uCommandID != UInt32(kIDColor))
        return noErr;
    const RGBColor& rgb = m_btnColor.m_rgbColor;
    // Keeps the high byte of each component, which undoes the multiplication by 257 in
    // UpdateControls: 0x8080 returns to 0x80. The top byte of the word becomes 0.
    settings->uColor = UInt32(rgb.blue >> 8) << 16 | UInt32(rgb.green >> 8) << 8 | UInt32(rgb.red >> 8);
    m_epiRecord.pParamProcs->SettingsChanged(m_epiRecord.hSettings);
    Invalidate();
    handle.Unlock();
    UpdatePreview();
    return noErr;
}

// Asks the host for a composite image, first with 1 and, if that returns 0, once more with 0.
// Hosts that do not supply the call are passed over silently. An image delivered by the host is
// taken up in ReceiveCompositeImage.
void CMFractalNoiseSettings::RequestComposite()
{
    EPICOMPOSITEPROCS* procs = m_epiRecord.pCompositeProcs;
    if (!procs || !procs->RequestComposite)
        return;
    if (procs->RequestComposite(1) == 0)
        procs->RequestComposite(0);
}

OSStatus CMFractalNoiseSettings::HandleCheckPreview(UInt32, ControlRef, SInt32)
{
    const SInt32 show = m_checkPreview.GetCheck();
    for (TQXControlImpl* button : {&m_btnRefresh, &m_btnZoomIn, &m_btnZoomOut}) {
        if (show)
            EnableControl(*button);
        else
            DisableControl(*button);
    }
    m_preview.ShowPreview(show, 0);
    if (show)
        RequestComposite();
    else
        m_preview.UpdatePreview();
    return noErr;
}

OSStatus CMFractalNoiseSettings::HandleButtonRefresh(UInt32, ControlRef, SInt32)
{
    RequestComposite();
    return noErr;
}

OSStatus CMFractalNoiseSettings::HandleButtonScaleChange(UInt32 uCommandID, ControlRef, SInt32)
{
    // The argument is a direction flag, 1 for in and 0 for out, not a signed step.
    m_preview.ShiftViewScale(uCommandID == UInt32(kIDZoomIn) ? 1 : 0);
    return noErr;
}

// Renders the effect into the image from the numbers now in the controls, stored or not. The reads
// pass false so that half-typed text does not beep on each key, and a field that cannot be read
// ends the call with the image untouched.
void CMFractalNoiseSettings::DoFilter(PIOffscreen* image, tagRECT rect)
{
    double time, offsetX, offsetY, rotate, complexity, meshWidth, meshHeight;
    SInt32 seed, contrast, brightness, opacity, repeatX, repeatY, repeatTime;
    if (!m_editTime.GetDouble(time, false) || !m_editRandomSeed.GetInt(seed, false) ||
        !m_editContrast.GetInt(contrast, false) || !m_editBrightness.GetInt(brightness, false) ||
        !m_editOffsetX.GetDouble(offsetX, false) || !m_editOffsetY.GetDouble(offsetY, false) ||
        !m_editOpacity.GetInt(opacity, false) || !m_editRotate.GetDouble(rotate, false) ||
        !m_editComplexity.GetDouble(complexity, false) || !m_editMeshWidth.GetDouble(meshWidth, false) ||
        !m_editMeshHeight.GetDouble(meshHeight, false) || !m_editRepeatX.GetInt(repeatX, false) ||
        !m_editRepeatY.GetInt(repeatY, false) || !m_editRepeatTime.GetInt(repeatTime, false))
        return;
    FRACTAL_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.nPerspective = m_checkPerspective.GetCheck();
    // The perspective fields are read only when perspective is on, so bad text in a disabled field
    // cannot block the preview. When it is off they stay 0 from the memset.
    if (param.nPerspective) {
        SInt32 angle;
        double centreX, centreY, persRotate;
        if (!m_editPersAngle.GetInt(angle, false) || !m_editPersCenterX.GetDouble(centreX, false) ||
            !m_editPersCenterY.GetDouble(centreY, false) || !m_editPersRotate.GetDouble(persRotate, false))
            return;
        param.nPersAngle = angle;
        param.dPersCenterX = centreX;
        param.dPersCenterY = centreY;
        param.dPersRotate = persRotate;
    }
    param.dTime = time;
    param.nRandomSeed = seed;
    param.nContrast = contrast;
    param.nBrightness = brightness;
    param.nOpacity = opacity;
    param.dRotate = rotate;
    param.dComplexity = complexity;
    param.nRepeatX = repeatX;
    param.nRepeatY = repeatY;
    param.nRepeatTime = repeatTime;
    param.nFractalType = GetControl32BitValue(m_popupFractalType);
    param.nInvert = m_checkInvert.GetCheck();
    param.nComposite = GetControl32BitValue(m_popupComposite);

    PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
    // The colour is taken from the record, since HandleColorChanged stores it there as soon as it
    // is picked.
    param.uColor = static_cast<const FRACTAL_SETTINGS*>(handle.Lock())->uColor;

    // The view scale is a percentage, and distances in the image must shrink or grow with it. At
    // 50, k is 0.5, so an offset of 200 becomes 100 and a mesh width of 100 becomes 50.
    const double k = 0.01 * m_preview.GetViewScale();
    param.dOffsetX = offsetX * k;
    param.dOffsetY = offsetY * k;
    param.dMeshWidth = meshWidth * k;
    param.dMeshHeight = meshHeight * k;

    auto* effect = static_cast<CFractalNoise*>(CEPIObject::s_pObject);
    // A result of 0 means nothing usable was rendered, and the area is filled with white instead.
    if (effect->DoFractalNoise(&m_epiRecord, image, param, &rect, nullptr, nullptr) == 0)
        SetWhiteMat(*image, rect);
}

// Stores the whole dialog in deferred mode and returns 1. It returns 0 when a field cannot be
// read, and also outside deferred mode, where HandleEditApply has already stored the edits.
SInt32 CMFractalNoiseSettings::OnOK()
{
    if (!IsDeferred())
        return 0;
    PIHandle handle(&m_epiRecord, m_epiRecord.hSettings, 0);
    auto* stored = static_cast<FRACTAL_SETTINGS*>(handle.Lock());

    // The host's values are only collected here. An unreadable one therefore stops the call before
    // the record or the host has been touched.
    double values[5] = {0, 0, 0, 0, 0};
    if (!IsParamsReadOnly()) {
        for (const FIELD& field : s_aFields) {
            if (field.nParam < 0)
                continue;
            CMEditText& edit = this->*field.pEdit;
            if (field.fDouble) {
                if (!edit.GetDouble(values[field.nParam], true))
                    return 0;
            } else {
                SInt32 n;
                if (!edit.GetInt(n, true))
                    return 0;
                values[field.nParam] = double(n);
            }
        }
    }

    // In the order the user reads them; a field that fails stops the store
    // there, keeping what was stored before it.
    FRACTAL_SETTINGS settings;
    std::memcpy(&settings, stored, sizeof settings);
    auto store = [&](const FIELD& field) {
        // ReadSetting changes the local copy, and the copy is then written back whole, so each
        // success reaches the record before the next field is tried.
        if (!ReadSetting(field, settings, true))
            return false;
        std::memcpy(stored, &settings, sizeof settings);
        return true;
    };
    auto storeValue = [&](SInt32 FRACTAL_SETTINGS::*member, SInt32 value) {
        settings.*member = value;
        std::memcpy(stored, &settings, sizeof settings);
    };
    if (!store(*FindField(102)))
        return 0;
    storeValue(&FRACTAL_SETTINGS::nFractalType, GetControl32BitValue(m_popupFractalType));
    storeValue(&FRACTAL_SETTINGS::nInvert, m_checkInvert.GetCheck());
    storeValue(&FRACTAL_SETTINGS::nComposite, GetControl32BitValue(m_popupComposite));
    for (SInt32 id : {116, 118, 120, 122, 124, 126, 128, 130})
        if (!store(*FindField(UInt32(id))))
            return 0;
    storeValue(&FRACTAL_SETTINGS::nPerspective, m_checkPerspective.GetCheck());
    // With perspective off its fields are not read, and the record keeps their earlier values.
    if (settings.nPerspective)
        for (size_t i = kFieldPersAngle; i < kFieldCount; ++i)
            if (!store(s_aFields[i]))
                return 0;
    handle.Unlock();

    // Sent last, when every field needed has been read, so a failure above leaves the host's
    // parameters unchanged. In read-only mode the array holds just its zeros and must not be sent.
    if (!IsParamsReadOnly())
        for (SInt32 index = 0; index < 5; ++index)
            m_epiRecord.pParamProcs->SetValue(values[index], index);
    m_epiRecord.pParamProcs->SettingsChanged(m_epiRecord.hSettings);
    return 1;
}

void CMFractalNoiseSettings::Update(EPIRECORD* record)
{
    std::memcpy(&m_epiRecord, record, sizeof m_epiRecord);
    // The lock keeps the setters in UpdateControls from causing a render for each field; one
    // refresh follows below.
    m_nUpdateLock = 1;
    UpdateControls();
    m_nUpdateLock = 0;
    if (m_preview.IsPreviewShown()) {
        // With a composite on offer the preview waits for the host's image; otherwise it is
        // redrawn from what it already has.
        if (m_epiRecord.nCompositeAvailable)
            RequestComposite();
        else
            m_preview.UpdatePreview();
    }
}

void CMFractalNoiseSettings::ReceiveCompositeImage(EPIRECORD* record)
{
    // The record is refreshed even when no image came with it, so later calls use the host's
    // latest handles.
    std::memcpy(&m_epiRecord, record, sizeof m_epiRecord);
    // A delivery without an image has nothing to show.
    if (!m_epiRecord.hCompositeImage)
        return;
    PIOffscreen image(&m_epiRecord, m_epiRecord.hCompositeImage);
    m_preview.SetImage(image);
}
