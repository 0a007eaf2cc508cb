#pragma once

#include "PIObject.h"

// A host archive stream, borrowed; closed on destruction only when asked.
class PIArchive : public PIObject {
public:
    PIArchive(EPIRECORD* record, EPIOBJ hArchive, SInt32 fClose);
    ~PIArchive() override;

    EPIARCHIVEPROCS* pProcs;
    SInt32 fClose;
};
