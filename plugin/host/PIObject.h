// PIObject: the base of the plug-in's wrappers over objects the host owns
// (offscreens, handles, archives), reached through the host's procedure
// tables. A wrapper releases only what it created itself. Not to be confused
// with CEPIObject, the plug-in's own effect object that the host calls.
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
