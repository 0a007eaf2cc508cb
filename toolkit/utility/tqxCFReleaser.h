// TQXCFReleaser<T>: holds one reference to a platform object and gives it
// back when a new value is assigned and at the end. Assigning a reference the
// caller does not own (one from a Get function) needs a CFRetain of its own
// right after the assignment.
#pragma once

#include "platform/CFBase.h"

template <class T>
class TQXCFReleaser {
public:
    TQXCFReleaser() : m_CFRef(nullptr) {}
    explicit TQXCFReleaser(T ref) : m_CFRef(ref) {}
    ~TQXCFReleaser() { Release(); }
    TQXCFReleaser(const TQXCFReleaser&) = delete;
    TQXCFReleaser& operator=(const TQXCFReleaser&) = delete;

    TQXCFReleaser& operator=(T ref)
    {
        if (ref != m_CFRef) {
            Release();
            m_CFRef = ref;
        }
        return *this;
    }
    operator T() const { return m_CFRef; }
    T Get() const { return m_CFRef; }
    // The caller takes over the reference.
    T Detach()
    {
        T ref = m_CFRef;
        m_CFRef = nullptr;
        return ref;
    }
    void Release()
    {
        if (m_CFRef)
            CFRelease(m_CFRef);
        m_CFRef = nullptr;
    }

protected:
    T m_CFRef;
};
