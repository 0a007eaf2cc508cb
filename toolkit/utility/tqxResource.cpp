/*
 * Holds a picture or an icon and loads either from a bundle. Loading or attaching first releases
 * what was held, and one ownership flag, set by the constructor or Attach, decides whether that
 * disposes it or just forgets it. A resource that cannot be found leaves the holder empty.
 */
#include "tqxResource.h"

#include "tqmResource.h"

std::vector<TQXResource::ICON_CACHE> TQXResource::s_IconCache;

TQXResource::TQXResource(Boolean fRelease)
    : m_fRelease(fRelease), m_nType(resTypeNon), m_hPict(nullptr), m_refIcon(nullptr)
{
}

TQXResource::~TQXResource()
{
    Release();
}

void TQXResource::Release()
{
    if (m_fRelease) {
        if (m_hPict)
            DisposeHandle(reinterpret_cast<Handle>(m_hPict));
        if (m_refIcon)
            ReleaseIconRef(m_refIcon);
    }
    m_hPict = nullptr;
    m_refIcon = nullptr;
    m_nType = resTypeNon;
}

void TQXResource::Detach()
{
    // With both handles cleared first, Release finds nothing to dispose and only resets the type.
    m_hPict = nullptr;
    m_refIcon = nullptr;
    Release();
}

PicHandle TQXResource::Attach(PicHandle hPict, Boolean fRelease)
{
    // Must come before the flag changes, so that the old item is released under its own ownership,
    // not the new one's.
    Release();
    m_fRelease = fRelease;
    m_hPict = hPict;
    return m_hPict;
}

IconRef TQXResource::Attach(IconRef refIcon, Boolean fRelease)
{
    Release();
    m_fRelease = fRelease;
    m_refIcon = refIcon;
    return m_refIcon;
}

PicHandle TQXResource::LoadPICT(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName)
{
    Release();
    m_hPict = tqmLoadPictFromBundle(refBundle, refResourceName, refSubDirName);
    return m_hPict;
}

IconRef TQXResource::LoadIcon(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName)
{
    Release();
    // Starts as null because RegisterIconRef does not write to it when the file is missing.
    IconRef icon = nullptr;
    if (RegisterIconRef(refResourceName, refBundle, refSubDirName, &icon) == noErr && icon)
        m_refIcon = icon;
    return m_refIcon;
}

OSErr TQXResource::RegisterIconRef(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName,
                                   IconRef* prefIcon)
{
    FSRef fsRef{};
    if (!tqmGetResourceFSRefFromBundle(&fsRef, refBundle, refResourceName, CFSTR("icns"), refSubDirName))
        return paramErr;
    IconRef icon = nullptr;
    const OSErr status = RegisterIconRefFromFSRef(kTQXIconCreator, kTQXIconType, &fsRef, &icon);
    // A caller that passes no prefIcon could not release the reference, so it is released here.
    if (prefIcon)
        *prefIcon = icon;
    else if (icon)
        ReleaseIconRef(icon);
    return status;
}

const TQXResource::ICON_CACHE* TQXResource::FindIconCache(CFStringRef refResourceName)
{
    // A null name on either side never matches, and option 0 compares exactly: "Open" does not
    // find "open".
    for (const ICON_CACHE& entry : s_IconCache)
        if (entry.refResourceName && refResourceName &&
            CFStringCompare(entry.refResourceName, refResourceName, 0) == kCFCompareEqualTo)
            return &entry;
    return nullptr;
}
