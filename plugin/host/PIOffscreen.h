#pragma once

#include "PIObject.h"

// A host image. Made from the record alone it owns a new host offscreen;
// made from a host offscreen it only borrows it.
class PIOffscreen : public PIObject {
public:
    explicit PIOffscreen(EPIRECORD* record);
    PIOffscreen(EPIRECORD* record, EPIOBJ hOffscreen);
    ~PIOffscreen() override;

    // Lock once; further calls while locked do nothing.
    void Lock(SInt32 forWrite);
    void Unlock();

    // Channel indices in channel elements (bytes for 24/32-bit pixels,
    // 16-bit words for 64-bit pixels). Hosts of version 183 and below have
    // no such procedure; their layouts are fixed by depth.
    void GetChannelIndex(SInt32* a, SInt32* r, SInt32* g, SInt32* b) const;

    SInt32 GetWidth() const { return pProcs->GetWidth(hObject); }
    SInt32 GetHeight() const { return pProcs->GetHeight(hObject); }
    SInt32 GetDepth() const { return pProcs->GetDepth(hObject); }

    EPIOFFSCREENPROCS* pProcs;
    SInt32 fLocked;
};
