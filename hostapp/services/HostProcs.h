// The C procedure tables of a session (internal to the services library).
#pragma once

#include "epi/EPI.h"

namespace epihost {

void FillProgressProcs(EPIPROGRESSPROCS& procs);
void FillAbortProcs(EPIABORTPROCS& procs);
void FillObjectProcs(EPIOBJECTPROCS& procs);
void FillOffscreenProcs(EPIOFFSCREENPROCS& procs, SInt32 version);
void FillHandleProcs(EPIHANDLEPROCS& procs);
void FillArchiveProcs(EPIARCHIVEPROCS& procs);
void FillParamProcs(EPIPARAMPROCS& procs);
void FillCompositeProcs(EPICOMPOSITEPROCS& procs);

}  // namespace epihost
