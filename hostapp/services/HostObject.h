// Base of everything the host hands to a plug-in as an EPIOBJ. The EPIOBJ of
// an object is always its HostObject address, so the session can check every
// object a plug-in passes back before touching it.
#pragma once

#include "epi/EPI.h"

namespace epihost {

class HostObject {
public:
    enum class Kind { Offscreen, Handle, Archive };

    explicit HostObject(Kind kind) : m_kind(kind) {}
    virtual ~HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    Kind ObjectKind() const { return m_kind; }
    EPIOBJ Obj() { return static_cast<HostObject*>(this); }

private:
    Kind m_kind;
};

}  // namespace epihost
