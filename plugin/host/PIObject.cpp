/*
 * Tracks ownership through nObjectKind: Create sets it, borrowing leaves it 0, and a release needs
 * it non-zero.
 */
#include "PIObject.h"

PIObject::PIObject(EPIRECORD* record) : pObjectProcs(record->pObjectProcs), hObject(nullptr), nObjectKind(0) {}

PIObject::PIObject(EPIRECORD* record, EPIOBJ hWrapped)
    : pObjectProcs(record->pObjectProcs), hObject(hWrapped), nObjectKind(0)
{
}

PIObject::~PIObject()
{
    if (hObject && nObjectKind)
        pObjectProcs->Release(hObject, nObjectKind);
    hObject = nullptr;
    nObjectKind = 0;
}

void PIObject::Create(UInt32 kind)
{
    if (hObject && nObjectKind)
        pObjectProcs->Release(hObject, nObjectKind);
    // Cleared before the host call so that, if it throws, the destructor does not release the old
    // object again.
    hObject = nullptr;
    nObjectKind = 0;
    hObject = pObjectProcs->Create(kind);
    nObjectKind = kind;
}
