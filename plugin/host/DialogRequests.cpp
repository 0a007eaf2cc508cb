// The host's three settings-dialog requests. The dialog object lives in the
// host record between them; the effect object keeps no pointer of its own.
#include <new>

#include "FractalNoise.h"
#include "FractalNoiseSettings.h"

SInt32 CFractalNoise::CreateSettingDialog(EPIRECORD* record)
{
    record->pDialog = nullptr;
    record->hDialogWindow = nullptr;
    // Nothing may throw across to the host; a dialog that cannot be made
    // shows as a null window, which the host takes as the failure.
    try {
        auto* dialog = new CMFractalNoiseSettings();
        record->pDialog = dialog;
        record->hDialogWindow = dialog->Create(record);
    } catch (...) {
        record->hDialogWindow = nullptr;
    }
    return 0;
}

SInt32 CFractalNoise::DialogNotify(EPIRECORD* record)
{
    auto* dialog = static_cast<CMFractalNoiseSettings*>(record->pDialog);
    if (!dialog)
        return 0;
    try {
        switch (record->nDialogNotify) {
        case EPINOTIFY_OK: record->nDialogResult = dialog->OnOK(); break;
        case EPINOTIFY_UPDATE: dialog->Update(record); break;
        case EPINOTIFY_COMPOSITE: dialog->ReceiveCompositeImage(record); break;
        default: break;
        }
    } catch (...) {
        if (record->nDialogNotify == EPINOTIFY_OK)
            record->nDialogResult = 0;
    }
    return 0;
}

SInt32 CFractalNoise::DestroySettingDialog(EPIRECORD* record)
{
    auto* dialog = static_cast<CMFractalNoiseSettings*>(record->pDialog);
    if (dialog) {
        dialog->Dispose();
        delete dialog;
    }
    record->hDialogWindow = nullptr;
    record->pDialog = nullptr;
    return 0;
}
