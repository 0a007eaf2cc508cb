/*
 * Turns the host's numbered requests into virtual calls on the registered effect object: the
 * selector picks a member pointer from a table, and the call through it lands in the derived
 * class's override.
 */
#include "EPIObject.h"

namespace {

using Operation = SInt32 (CEPIObject::*)(EPIRECORD*);

// Indexed by selector; the numbering is the host's, not the slot order.
constexpr Operation kOperations[EPISEL_LAST + 1] = {
    &CEPIObject::Init,                 // 0
    &CEPIObject::Term,                 // 1
    &CEPIObject::InitFixedParam,       // 2
    &CEPIObject::InitSettings,         // 3
    &CEPIObject::ParamInfo,            // 4
    &CEPIObject::CreateSettingDialog,  // 5
    &CEPIObject::DialogNotify,         // 6
    &CEPIObject::DestroySettingDialog, // 7
    &CEPIObject::DoFilter,             // 8
    &CEPIObject::Serialize,            // 9
    &CEPIObject::CalcRenderBound,      // 10
};

}  // namespace

EPI_EXPORT SInt32 EntryPoint(UInt32 selector, EPIRECORD* record)
{
    // The selector is unsigned, so this one comparison covers both ends of the table.
    if (selector > EPISEL_LAST)
        return SInt32(EPIERR_FAILED);
    return (CEPIObject::s_pObject->*kOperations[selector])(record);
}
