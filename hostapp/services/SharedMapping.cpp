/*
 * Owns one anonymous shared mapping, and moves hand over pointer and size together so that each
 * mapping is unmapped once.
 */
#include "SharedMapping.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace epihost {

SharedMapping::SharedMapping(size_t size)
{
    // mmap fails for length zero, so size 0 leaves an empty object instead of throwing.
    if (size == 0)
        return;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<uint8_t*>(p);
    m_size = size;
}

SharedMapping::~SharedMapping()
{
    if (m_data)
        munmap(m_data, m_size);
}

SharedMapping::SharedMapping(SharedMapping&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept
{
    if (this != &other) {
        // old takes the present mapping and unmaps it when the block ends.
        SharedMapping old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

}  // namespace epihost
