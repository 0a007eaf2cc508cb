#include "HostHandle.h"

#include <algorithm>

namespace epihost {

// At least one byte, so that even an empty handle locks to a real address.
HostHandle::HostHandle(size_t size) : HostObject(Kind::Handle), m_size(size), m_data(new uint8_t[std::max<size_t>(size, 1)]())
{
}

void* HostHandle::Lock()
{
    if (!m_data)
        return nullptr;
    ++m_lockCount;
    return m_data.get();
}

bool HostHandle::Unlock()
{
    if (m_lockCount == 0)
        return false;
    --m_lockCount;
    return true;
}

void HostHandle::Dispose()
{
    m_data.reset();
    m_lockCount = 0;
}

}  // namespace epihost
