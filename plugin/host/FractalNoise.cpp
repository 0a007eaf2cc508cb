/*
 * Registers the effect object at load time and answers the host's requests for its description,
 * its default settings and the saving or loading of settings. The settings live in a host handle
 * that is locked around each access. Loading and saving both walk kSettingsArchive, so they share
 * one field order.
 */
#include "FractalNoise.h"

#include <cstring>

#include "FractalSettings.h"
#include "PIArchive.h"
#include "PIHandle.h"
#include "PluginStrings.h"

// The base constructor puts this object in s_pObject. That pointer is constant-initialised to
// null, so the order in which source files run their static constructors cannot wipe the
// registration.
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
    // The final 0 makes the wrapper a borrower: the host's handle is unlocked but not disposed
    // when this function ends.
    PIHandle settings(record, record->hSettings, 0);
    std::memcpy(settings.Lock(), &kFractalSettingsDefaults, sizeof(FRACTAL_SETTINGS));
    settings.Unlock();
    return 0;
}

namespace {

// Fields are read and written through memcpy: the packed record leaves
// doubles unaligned.
template <typename T>
void ReadField(unsigned char* p, void (*read)(EPIOBJ, T*), EPIOBJ hArchive)
{
    T v;
    // dRotate, for example, sits at offset 44, which is not a multiple of 8, so a double pointer
    // into the record could be misaligned.
    std::memcpy(&v, p, sizeof v);
    read(hArchive, &v);
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
void WriteField(const unsigned char* p, void (*write)(EPIOBJ, T), EPIOBJ hArchive)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    write(hArchive, v);
}

}  // namespace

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
        // Values are matched by position alone and pszName is not consulted, so reordering the
        // table would load existing archives into the wrong fields.
        for (const SETTINGS_ARCHIVE_FIELD& field : kSettingsArchive) {
            unsigned char* p = loaded + field.uOffset;
            switch (field.type) {
            case ArchiveType::Long: ReadField(p, procs->ReadLong, hArchive); break;
            case ArchiveType::ULong: ReadField(p, procs->ReadULong, hArchive); break;
            case ArchiveType::Double: ReadField(p, procs->ReadDouble, hArchive); break;
            }
        }
        std::memcpy(stored, loaded, sizeof loaded);
    } else {
        for (const SETTINGS_ARCHIVE_FIELD& field : kSettingsArchive) {
            const unsigned char* p = stored + field.uOffset;
            switch (field.type) {
            case ArchiveType::Long: WriteField(p, procs->WriteLong, hArchive); break;
            case ArchiveType::ULong: WriteField(p, procs->WriteULong, hArchive); break;
            case ArchiveType::Double: WriteField(p, procs->WriteDouble, hArchive); break;
            }
        }
    }
    settings.Unlock();
    return 0;
}
