// Scope objects around drawing code: each restores in its destructor what its
// constructor changed, also when an exception passes.
#pragma once

#include "platform/Drawing.h"
#include "platform/QDOffscreen.h"
#include "platform/Windows.h"

// Makes a port current and swaps the previous one back at the end. The
// default form only remembers the current port and sets it again.
class TQXPortSaver {
public:
    TQXPortSaver();
    explicit TQXPortSaver(WindowRef refWindow);
    explicit TQXPortSaver(CGrafPtr port);
    ~TQXPortSaver();
    TQXPortSaver(const TQXPortSaver&) = delete;
    TQXPortSaver& operator=(const TQXPortSaver&) = delete;

protected:
    void Swap(CGrafPtr port);

    Boolean m_fRestoreOnly;
    bool m_fSwapped;
    CGrafPtr m_OldPort;
};

// Makes a world (and device) current; a null world keeps the current one.
class TQXGWorldSaver {
public:
    TQXGWorldSaver(GWorldPtr world, GDHandle device);
    ~TQXGWorldSaver();
    TQXGWorldSaver(const TQXGWorldSaver&) = delete;
    TQXGWorldSaver& operator=(const TQXGWorldSaver&) = delete;

protected:
    GWorldPtr m_PreWorld;
    GDHandle m_PreGDHandle;
};

// Saves both colours of the current port and sets the ones given.
class TQXColorSaver {
public:
    explicit TQXColorSaver(const RGBColor* fore = nullptr, const RGBColor* back = nullptr);
    ~TQXColorSaver();
    TQXColorSaver(const TQXColorSaver&) = delete;
    TQXColorSaver& operator=(const TQXColorSaver&) = delete;

    // Black on white.
    void Normalize();

protected:
    RGBColor m_colorFore;
    RGBColor m_colorBack;
};

class TQXPenStateSaver {
public:
    TQXPenStateSaver();
    ~TQXPenStateSaver();
    TQXPenStateSaver(const TQXPenStateSaver&) = delete;
    TQXPenStateSaver& operator=(const TQXPenStateSaver&) = delete;

    // Pen at (0, 0), 1 x 1, srcCopy, black pattern.
    void Normalize();

protected:
    PenState m_PenState;
};

// Locks pixels that are not locked yet and unlocks only what it locked.
class TQXPixMapLocker {
public:
    explicit TQXPixMapLocker(PixMapHandle hPixMap);
    ~TQXPixMapLocker();
    TQXPixMapLocker(const TQXPixMapLocker&) = delete;
    TQXPixMapLocker& operator=(const TQXPixMapLocker&) = delete;

    void Attach(PixMapHandle hPixMap);
    Boolean IsLocked() const { return m_fLocked; }

protected:
    PixMapHandle m_hPixMap;
    Boolean m_fLocked;
};

// Saves the current port's clip and, given a region, clips to it.
class TQXClipSaver {
public:
    explicit TQXClipSaver(RgnHandle rgnClip = nullptr);
    ~TQXClipSaver();
    TQXClipSaver(const TQXClipSaver&) = delete;
    TQXClipSaver& operator=(const TQXClipSaver&) = delete;

    // Takes the current clip as the one to restore.
    void Save();

protected:
    RgnHandle m_rgnClip;
};
