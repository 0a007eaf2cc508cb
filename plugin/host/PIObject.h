// Wrappers over host objects. A wrapper releases only what it created itself.
#pragma once

#include "epi/EPI.h"

class PIObject {
public:
    explicit PIObject(EPIRECORD* record);
    PIObject(EPIRECORD* record, EPIOBJ hWrapped);
    virtual ~PIObject();

    PIObject(const PIObject&) = delete;
    PIObject& operator=(const PIObject&) = delete;

    // Makes a new host object of the kind, releasing one this wrapper owns.
    void Create(UInt32 kind);

    EPIOBJECTPROCS* pObjectProcs;
    EPIOBJ hObject;
    UInt32 nObjectKind;  // 0 when the wrapper does not own hObject
};
