// TQXResource: holds one picture or icon, owning it (disposed on release) or
// only borrowing it.
#pragma once

#include <vector>

#include "platform/CFBundle.h"
#include "platform/Icons.h"
#include "platform/Pictures.h"

constexpr ResType resTypeNon = 0;
constexpr ResType resTypeIcon = 1;
constexpr ResType resTypePICT = 2;

// Creator and type under which icon files are registered.
constexpr OSType kTQXIconCreator = FOUR_CHAR_CODE("????");
constexpr OSType kTQXIconType = FOUR_CHAR_CODE("????");

class TQXResource {
public:
    explicit TQXResource(Boolean fRelease);
    virtual ~TQXResource();
    TQXResource(const TQXResource&) = delete;
    TQXResource& operator=(const TQXResource&) = delete;

    // Disposes what is held when owning, else only forgets it.
    void Release();
    // The caller takes over what was held.
    void Detach();
    PicHandle Attach(PicHandle hPict, Boolean fRelease);
    IconRef Attach(IconRef refIcon, Boolean fRelease);

    // The picture file <name>.pct of the bundle (null: the main bundle);
    // null on failure.
    PicHandle LoadPICT(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName);
    // The icon file <name>.icns registered as an icon; null on failure.
    IconRef LoadIcon(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName);

    // paramErr when there is no such icon file.
    static OSErr RegisterIconRef(CFStringRef refResourceName, CFBundleRef refBundle, CFStringRef refSubDirName,
                                 IconRef* prefIcon);
    // Icons stay registered for the life of the process.
    void UnregisterIconRef() {}

    Boolean IsValid() const { return m_hPict != nullptr || m_refIcon != nullptr; }
    PicHandle GetPict() const { return m_hPict; }
    IconRef GetIcon() const { return m_refIcon; }
    ResType GetType() const { return m_nType; }

    // Icons looked up by resource name. Filled by whoever registers icons
    // for sharing; the holder itself never adds to it.
    struct ICON_CACHE {
        OSType uCreator;
        OSType uIconType;
        IconRef refIcon;
        CFStringRef refResourceName;
    };
    // The first entry whose name equals the given one, or null.
    static const ICON_CACHE* FindIconCache(CFStringRef refResourceName);
    static std::vector<ICON_CACHE> s_IconCache;

protected:
    Boolean m_fRelease;
    ResType m_nType;
    PicHandle m_hPict;
    IconRef m_refIcon;
};
