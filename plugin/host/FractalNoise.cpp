#include "FractalNoise.h"

#include <cstring>

#include "FractalSettings.h"
#include "PIArchive.h"
#include "PIHandle.h"
#include "PluginStrings.h"

static CFractalNoise s_object;

SInt32 CFractalNoise::Init(EPIRECORD* record)
{
    EPIFILTERINFO* info = record->pFilterInfo;
    info->uSignature = kFractalNoiseSignature;
    info->uWord12 = 0;
    info->nParamCount = kFractalNoiseParamCount;
    info->uWord148 = 100;
    LoadPluginString("IDS_CATEGORY", info->szCategory, sizeof(info->szCategory));
    LoadPluginString("IDS_FILTER", info->szFilterName, sizeof(info->szFilterName));
    return 0;
}

SInt32 CFractalNoise::Term(EPIRECORD*)
{
    return 0;
}

SInt32 CFractalNoise::InitFixedParam(EPIRECORD* record)
{
    PIHandle settings(record, record->hSettings, 0);
    std::memcpy(settings.Lock(), &kFractalSettingsDefaults, sizeof(FRACTAL_SETTINGS));
    settings.Unlock();
    return 0;
}

SInt32 CFractalNoise::Serialize(EPIRECORD* record)
{
    PIArchive archive(record, record->hArchive, 0);
    PIHandle settings(record, record->hSettings, 0);
    auto* stored = static_cast<unsigned char*>(settings.Lock());
    EPIARCHIVEPROCS* procs = archive.pProcs;
    EPIOBJ hArchive = archive.hObject;

    if (procs->IsLoading(hArchive)) {
        // Read everything before storing anything; a value the archive cannot
        // supply keeps the field's current value instead of stack garbage.
        unsigned char loaded[sizeof(FRACTAL_SETTINGS)];
        std::memcpy(loaded, stored, sizeof loaded);
        for (const SETTINGS_ARCHIVE_FIELD& field : kSettingsArchive) {
            void* p = loaded + field.uOffset;
            switch (field.type) {
            case ArchiveType::Long: {
                SInt32 v;
                std::memcpy(&v, p, sizeof v);
                procs->ReadLong(hArchive, &v);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            case ArchiveType::ULong: {
                UInt32 v;
                std::memcpy(&v, p, sizeof v);
                procs->ReadULong(hArchive, &v);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            case ArchiveType::Double: {
                double v;
                std::memcpy(&v, p, sizeof v);
                procs->ReadDouble(hArchive, &v);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            }
        }
        std::memcpy(stored, loaded, sizeof loaded);
    } else {
        for (const SETTINGS_ARCHIVE_FIELD& field : kSettingsArchive) {
            const void* p = stored + field.uOffset;
            switch (field.type) {
            case ArchiveType::Long: {
                SInt32 v;
                std::memcpy(&v, p, sizeof v);
                procs->WriteLong(hArchive, v);
                break;
            }
            case ArchiveType::ULong: {
                UInt32 v;
                std::memcpy(&v, p, sizeof v);
                procs->WriteULong(hArchive, v);
                break;
            }
            case ArchiveType::Double: {
                double v;
                std::memcpy(&v, p, sizeof v);
                procs->WriteDouble(hArchive, v);
                break;
            }
            }
        }
    }
    settings.Unlock();
    return 0;
}
