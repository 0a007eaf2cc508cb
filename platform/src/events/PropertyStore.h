// Tagged byte properties, kept alike by windows and controls; each owner
// reports a missing property with its own status.
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/MacTypes.h"

class PropertyStore {
public:
    OSStatus Set(OSType creator, OSType tag, UInt32 size, const void* data)
    {
        if (size && !data)
            return paramErr;
        const auto* bytes = static_cast<const UInt8*>(data);
        m_values[{creator, tag}].assign(bytes, bytes + size);
        return noErr;
    }

    // With a null buffer only the size is reported.
    OSStatus Get(OSType creator, OSType tag, UInt32 bufferSize, UInt32* actualSize, void* buffer,
                 OSStatus notFound) const
    {
        auto it = m_values.find({creator, tag});
        if (it == m_values.end())
            return notFound;
        const auto size = UInt32(it->second.size());
        if (actualSize)
            *actualSize = size;
        if (buffer) {
            if (bufferSize < size)
                return paramErr;
            if (size)
                std::memcpy(buffer, it->second.data(), size);
        }
        return noErr;
    }

    OSStatus Remove(OSType creator, OSType tag, OSStatus notFound)
    {
        return m_values.erase({creator, tag}) ? noErr : notFound;
    }

private:
    std::map<std::pair<OSType, OSType>, std::vector<UInt8>> m_values;
};

// The property calls of one kind of owner (windows, controls) over its store:
// a null store stands for an owner that is not live, and each kind reports
// that and a missing property with its own status.
struct PropertyCalls {
    OSStatus invalidOwner;
    OSStatus notFound;

    OSStatus Set(PropertyStore* store, OSType creator, OSType tag, UInt32 size, const void* data) const
    {
        return store ? store->Set(creator, tag, size, data) : invalidOwner;
    }
    OSStatus Get(const PropertyStore* store, OSType creator, OSType tag, UInt32 bufferSize, UInt32* actualSize,
                 void* buffer) const
    {
        return store ? store->Get(creator, tag, bufferSize, actualSize, buffer, notFound) : invalidOwner;
    }
    OSStatus Size(const PropertyStore* store, OSType creator, OSType tag, UInt32* size) const
    {
        return Get(store, creator, tag, 0, size, nullptr);
    }
    OSStatus Remove(PropertyStore* store, OSType creator, OSType tag) const
    {
        return store ? store->Remove(creator, tag, notFound) : invalidOwner;
    }
};
