// Anonymous memory shared with the processes forked after it was made: what
// one worker writes there, the parent and every other worker see.
#pragma once

#include <cstddef>
#include <cstdint>

namespace epihost {

class SharedMapping {
public:
    SharedMapping() = default;
    // Zeroed memory of that size. Throws std::bad_alloc when the system
    // refuses it.
    explicit SharedMapping(size_t size);
    ~SharedMapping();
    SharedMapping(SharedMapping&& other) noexcept;
    SharedMapping& operator=(SharedMapping&& other) noexcept;
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace epihost
