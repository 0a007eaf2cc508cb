/*
 * Gives each host request a do-nothing default that returns 0, so a derived effect overrides just
 * the operations it supports. Constructing an effect registers it in s_pObject, where EntryPoint
 * finds it; a second construction would replace the first.
 */
#include "EPIObject.h"

CEPIObject* CEPIObject::s_pObject = nullptr;

CEPIObject::CEPIObject()
{
    s_pObject = this;
}

CEPIObject::~CEPIObject() = default;

SInt32 CEPIObject::Init(EPIRECORD*) { return 0; }
SInt32 CEPIObject::Term(EPIRECORD*) { return 0; }
SInt32 CEPIObject::InitFixedParam(EPIRECORD*) { return 0; }
SInt32 CEPIObject::InitSettings(EPIRECORD*) { return 0; }
SInt32 CEPIObject::ParamInfo(EPIRECORD*) { return 0; }
SInt32 CEPIObject::Serialize(EPIRECORD*) { return 0; }
SInt32 CEPIObject::CreateSettingDialog(EPIRECORD*) { return 0; }
SInt32 CEPIObject::DialogNotify(EPIRECORD*) { return 0; }
SInt32 CEPIObject::DestroySettingDialog(EPIRECORD*) { return 0; }
SInt32 CEPIObject::CalcRenderBound(EPIRECORD*) { return 0; }
SInt32 CEPIObject::DoFilter(EPIRECORD*) { return 0; }
