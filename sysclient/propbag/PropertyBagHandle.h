// One counted reference to an item's property bag, with its typed reads.
//
// A handle is never null, unless moved from: it takes a reference of its own
// when made and when copied, and releases it when destroyed. Reads do not change the handle,
// also when they throw. A handle has no lock; the bag's count belongs to the
// library's object.
#pragma once

#include <cstdint>
#include <string>

#include "sysclient/ComRef.h"
#include "sysapi/SysApi.h"
#include "sysclient/propbag/PropertyReadObserver.h"

namespace sysclient {

class PropertyBagHandle {
public:
    // Throws UnexpectedException (0x8000FFFF) for a null bag.
    explicit PropertyBagHandle(IksSysPropertyBag* reference);
    PropertyBagHandle(const PropertyBagHandle& other) noexcept = default;
    PropertyBagHandle& operator=(const PropertyBagHandle& other) noexcept = default;
    // Moves hand the reference over, so that a growing vector of handles
    // changes no count. A moved-from handle is null: destroy it or assign to
    // it, nothing else.
    PropertyBagHandle(PropertyBagHandle&& other) noexcept = default;
    PropertyBagHandle& operator=(PropertyBagHandle&& other) noexcept = default;
    ~PropertyBagHandle() = default;

    IksSysPropertyBag* get() const noexcept { return bag.get(); }

    // True exactly when the presence query answers 0; never throws for a
    // status.
    bool HasProperty(uint32_t id) const;

    // T is int32_t, uint32_t or std::string. A negative status throws
    // HResultException; for text a positive status gives "".
    template <class T>
    T GetProperty(uint32_t id) const;

    // 0 or "" when the property is absent, with no call besides the presence
    // query. An observer, when given, sees the read (the same calls either way).
    template <class T>
    T GetPropertyOrDefault(uint32_t id, PropertyReadObserver* observer = nullptr) const;

    // Reads entry index of the list at base (identifier base + index, modulo
    // 2^32) into out and returns true; returns false, out unchanged, when the
    // entry is absent. A present entry past index 4094 throws FailException
    // (0x80004005), out unchanged. An observer, when given, sees the read.
    bool GetIndexedProperty(uint32_t base, uint32_t index, std::string& out,
                            PropertyReadObserver* observer = nullptr) const;

private:
    template <class T>
    T ObservedProperty(uint32_t id, PropertyReadObserver& observer) const;

    ComRef<IksSysPropertyBag> bag;
};

template <>
int32_t PropertyBagHandle::GetProperty<int32_t>(uint32_t id) const;
template <>
uint32_t PropertyBagHandle::GetProperty<uint32_t>(uint32_t id) const;
template <>
std::string PropertyBagHandle::GetProperty<std::string>(uint32_t id) const;

extern template int32_t PropertyBagHandle::GetPropertyOrDefault<int32_t>(
    uint32_t id, PropertyReadObserver* observer) const;
extern template uint32_t PropertyBagHandle::GetPropertyOrDefault<uint32_t>(
    uint32_t id, PropertyReadObserver* observer) const;
extern template std::string PropertyBagHandle::GetPropertyOrDefault<std::string>(
    uint32_t id, PropertyReadObserver* observer) const;

}  // namespace sysclient
