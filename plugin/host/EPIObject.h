// CEPIObject: the base of the plug-in's one effect object, which EntryPoint
// calls with one virtual operation per entry point selector. Not to be
// confused with PIObject, the base of the wrappers over host objects.
#pragma once

#include "epi/EPI.h"

class CEPIObject {
public:
    CEPIObject();
    virtual ~CEPIObject();

    // Every operation returns a host result code; the base does nothing.
    virtual SInt32 Init(EPIRECORD* record);
    virtual SInt32 Term(EPIRECORD* record);
    virtual SInt32 InitFixedParam(EPIRECORD* record);
    virtual SInt32 InitSettings(EPIRECORD* record);
    virtual SInt32 ParamInfo(EPIRECORD* record);
    virtual SInt32 Serialize(EPIRECORD* record);
    virtual SInt32 CreateSettingDialog(EPIRECORD* record);
    virtual SInt32 DialogNotify(EPIRECORD* record);
    virtual SInt32 DestroySettingDialog(EPIRECORD* record);
    virtual SInt32 CalcRenderBound(EPIRECORD* record);
    virtual SInt32 DoFilter(EPIRECORD* record);

    // The bundle's one effect object; set by the constructor, never cleared.
    static CEPIObject* s_pObject;
};
