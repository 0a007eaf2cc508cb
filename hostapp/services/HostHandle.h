// A host memory handle: a fixed block of bytes with lock counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "HostObject.h"

namespace epihost {

class HostHandle : public HostObject {
public:
    explicit HostHandle(size_t size);

    size_t Size() const { return m_size; }
    // The handle's bytes for the host's own use (null once disposed).
    uint8_t* Data() { return m_data.get(); }
    const uint8_t* Data() const { return m_data.get(); }

    // Lock gives the data (null once disposed) and counts; Unlock is false
    // when the handle was not locked.
    void* Lock();
    bool Unlock();
    int LockCount() const { return m_lockCount; }

    // Frees the bytes; the object itself stays with the session so that a
    // later use is reported rather than touching freed memory.
    void Dispose();
    bool IsDisposed() const { return !m_data; }

private:
    size_t m_size;
    std::unique_ptr<uint8_t[]> m_data;
    int m_lockCount = 0;
};

}  // namespace epihost
