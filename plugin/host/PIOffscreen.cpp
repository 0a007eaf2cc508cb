/*
 * Wraps an owned or borrowed host image and tracks its lock in fLocked.
 */
#include "PIOffscreen.h"

PIOffscreen::PIOffscreen(EPIRECORD* record) : PIObject(record), pProcs(record->pOffscreenProcs), fLocked(0)
{
    Create(EPIOBJECT_OFFSCREEN);
}

PIOffscreen::PIOffscreen(EPIRECORD* record, EPIOBJ hOffscreen)
    : PIObject(record, hOffscreen), pProcs(record->pOffscreenProcs), fLocked(0)
{
}

PIOffscreen::~PIOffscreen()
{
    // This runs before the base destructor, which releases an owned image, so the image still
    // exists when it is unlocked.
    Unlock();
}

void PIOffscreen::Lock(SInt32 forWrite)
{
    if (!fLocked) {
        pProcs->Lock(hObject, forWrite);
        fLocked = 1;
    }
}

void PIOffscreen::Unlock()
{
    if (fLocked) {
        pProcs->Unlock(hObject);
        fLocked = 0;
    }
}

void PIOffscreen::GetChannelIndex(SInt32* a, SInt32* r, SInt32* g, SInt32* b) const
{
    if (pProcs->nVersion > 183) {
        pProcs->GetChannelIndex(hObject, a, r, g, b);
        return;
    }
    const SInt32 depth = GetDepth();
    *r = 2;
    *g = 1;
    *b = 0;
    // A 24-bit pixel has no fourth element, so *a keeps the caller's value.
    if (depth != 24)
        *a = 3;
}
