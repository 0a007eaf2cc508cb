/*
 * Saves and restores QuickDraw state by scope. The colour, pen and clip savers act on whichever
 * port is current when they are built and again when they are destroyed, so it must be the same
 * port both times. Declare them after the port or world saver: destruction in reverse order then
 * restores them before the port changes back.
 */
#include "tqxSavers.h"

TQXPortSaver::TQXPortSaver() : m_fRestoreOnly(true), m_fSwapped(false), m_OldPort(nullptr)
{
    GetPort(&m_OldPort);
}

TQXPortSaver::TQXPortSaver(WindowRef refWindow) : m_fRestoreOnly(false), m_fSwapped(false), m_OldPort(nullptr)
{
    Swap(refWindow ? GetWindowPort(refWindow) : nullptr);
}

TQXPortSaver::TQXPortSaver(CGrafPtr port) : m_fRestoreOnly(false), m_fSwapped(false), m_OldPort(nullptr)
{
    Swap(port);
}

void TQXPortSaver::Swap(CGrafPtr port)
{
    // A null port or window leaves m_OldPort null, so the destructor has nothing to put back.
    if (port)
        m_fSwapped = QDSwapPort(port, &m_OldPort);
}

TQXPortSaver::~TQXPortSaver()
{
    if (!IsValidPort(m_OldPort))
        return;
    if (m_fRestoreOnly)
        SetPort(m_OldPort);
    else if (m_fSwapped || m_OldPort)
        QDSwapPort(m_OldPort, nullptr);
}

TQXGWorldSaver::TQXGWorldSaver(GWorldPtr world, GDHandle device) : m_PreWorld(nullptr), m_PreGDHandle(nullptr)
{
    GetGWorld(&m_PreWorld, &m_PreGDHandle);
    if (world)
        SetGWorld(world, device);
}

TQXGWorldSaver::~TQXGWorldSaver()
{
    if (m_PreWorld)
        SetGWorld(m_PreWorld, m_PreGDHandle);
}

TQXColorSaver::TQXColorSaver(const RGBColor* fore, const RGBColor* back) : m_colorFore{}, m_colorBack{}
{
    GetForeColor(&m_colorFore);
    GetBackColor(&m_colorBack);
    if (fore)
        RGBForeColor(fore);
    if (back)
        RGBBackColor(back);
}

TQXColorSaver::~TQXColorSaver()
{
    RGBForeColor(&m_colorFore);
    RGBBackColor(&m_colorBack);
}

// The destructor still restores the colours saved at construction, not these.
void TQXColorSaver::Normalize()
{
    const RGBColor black = {0, 0, 0};
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
}

TQXPenStateSaver::TQXPenStateSaver() : m_PenState{}
{
    GetPenState(&m_PenState);
}

TQXPenStateSaver::~TQXPenStateSaver()
{
    SetPenState(&m_PenState);
}

void TQXPenStateSaver::Normalize()
{
    PenState normal{};
    normal.pnLoc = Point{0, 0};
    normal.pnSize = Point{1, 1};
    normal.pnMode = srcCopy;
    GetQDGlobalsBlack(&normal.pnPat);
    SetPenState(&normal);
}

TQXPixMapLocker::TQXPixMapLocker(PixMapHandle hPixMap) : m_hPixMap(nullptr), m_fLocked(false)
{
    Attach(hPixMap);
}

TQXPixMapLocker::~TQXPixMapLocker()
{
    if (m_fLocked && m_hPixMap)
        UnlockPixels(m_hPixMap);
}

void TQXPixMapLocker::Attach(PixMapHandle hPixMap)
{
    if (m_fLocked && m_hPixMap)
        UnlockPixels(m_hPixMap);
    m_hPixMap = hPixMap;
    m_fLocked = false;
    // Pixels locked already belong to whoever locked them: m_fLocked stays false, and neither the
    // destructor nor the next Attach unlocks them. With two nested lockers on one map, only the
    // outer one unlocks.
    if (m_hPixMap && !(GetPixelsState(m_hPixMap) & pixelsLocked)) {
        LockPixels(m_hPixMap);
        m_fLocked = true;
    }
}

TQXClipSaver::TQXClipSaver(RgnHandle rgnClip) : m_rgnClip(nullptr)
{
    Save();
    // If no region could be allocated, the clip is not touched, as it could not be restored.
    if (m_rgnClip && rgnClip)
        SetClip(rgnClip);
}

TQXClipSaver::~TQXClipSaver()
{
    if (m_rgnClip) {
        SetClip(m_rgnClip);
        DisposeRgn(m_rgnClip);
    }
}

void TQXClipSaver::Save()
{
    // A repeated call drops the earlier clip, so the destructor restores the latest one saved.
    if (m_rgnClip)
        DisposeRgn(m_rgnClip);
    m_rgnClip = NewRgn();
    if (m_rgnClip)
        GetClip(m_rgnClip);
}
