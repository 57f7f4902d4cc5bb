// Sees the reads of a property-bag handle that are given one: for each read,
// either the presence query's answer when the property is absent, or the
// value read, or the status of the read that failed. Called on the reading
// thread, before the read returns or throws; an observer must not throw.
#pragma once

#include <cstdint>
#include <string>

namespace sysclient {

class PropertyReadObserver {
public:
    // The presence query answered presenceStatus (not 0): the default is used.
    virtual void Absent(uint32_t id, int32_t presenceStatus) noexcept = 0;
    virtual void Value(uint32_t id, int32_t value) noexcept = 0;
    virtual void Value(uint32_t id, uint32_t value) noexcept = 0;
    virtual void Value(uint32_t id, const std::string& value) noexcept = 0;
    // The read of a present property failed with status, which is thrown.
    virtual void Failed(uint32_t id, int32_t status) noexcept = 0;

protected:
    PropertyReadObserver() = default;
    PropertyReadObserver(const PropertyReadObserver&) = default;
    PropertyReadObserver& operator=(const PropertyReadObserver&) = default;
    ~PropertyReadObserver() = default;
};

}  // namespace sysclient
