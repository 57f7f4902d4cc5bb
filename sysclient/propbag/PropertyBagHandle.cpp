#include "sysclient/propbag/PropertyBagHandle.h"

#include "sysclient/BStrText.h"
#include "sysclient/FailException.h"
#include "sysclient/ThrowIfFailed.h"
#include "sysclient/UnexpectedException.h"
#include "zu/core/CzuBStr.h"

namespace sysclient {

namespace {

// The call sites as the diagnostics name them. The line numbers are part of
// what each diagnostic carries: they stay as they are and must not follow
// this file's own lines.
// Path and lines of the call sites: Fixed: docs/contract.md, "Diagnostics".
constexpr char kPath[] = "sysclient/propbag/PropertyBagHandle";
constexpr SourceLocation kNullBagSite{kPath, 39, kComponentName};
constexpr SourceLocation kReadSite{kPath, 309, kComponentName};
constexpr SourceLocation kIndexLimitSite{kPath, 357, kComponentName};

constexpr uint32_t kLastIndex = 4094;

IksSysPropertyBag* NonNull(IksSysPropertyBag* bag)
{
    if (bag == nullptr) throw UnexpectedException(zusys::kUnexpected, kNullBagSite);
    return bag;
}

}  // namespace

PropertyBagHandle::PropertyBagHandle(IksSysPropertyBag* reference)
    : bag(ComRef<IksSysPropertyBag>::Share(NonNull(reference)))
{
}

bool PropertyBagHandle::HasProperty(uint32_t id) const
{
    return bag->HasProperty(id) == zusys::kOk;
}

template <>
int32_t PropertyBagHandle::GetProperty<int32_t>(uint32_t id) const
{
    int32_t value = 0;
    ThrowIfFailed(bag->GetInt32(id, &value), kReadSite);
    return value;
}

template <>
uint32_t PropertyBagHandle::GetProperty<uint32_t>(uint32_t id) const
{
    uint32_t value = 0;
    ThrowIfFailed(bag->GetUInt32(id, &value), kReadSite);
    return value;
}

// The length word decides, not the terminating zero. The text is freed
// before the check, and also when its conversion throws.
template <>
std::string PropertyBagHandle::GetProperty<std::string>(uint32_t id) const
{
    zu::core::CzuBStrOwner text;
    const int32_t status = bag->GetText(id, text.address());
    std::string result;
    if (status == zusys::kOk) result = TextByLength(text.get());
    text.reset();
    ThrowIfFailed(status, kReadSite);
    return result;
}

template <class T>
T PropertyBagHandle::ObservedProperty(uint32_t id, PropertyReadObserver& observer) const
{
    try {
        T value = GetProperty<T>(id);
        observer.Value(id, value);
        return value;
    } catch (const HResultException& failure) {
        observer.Failed(id, failure.record().code);
        throw;
    }
}

// The presence query's status decides, so that an observer sees it; the
// library is called exactly as without one.
template <class T>
T PropertyBagHandle::GetPropertyOrDefault(uint32_t id, PropertyReadObserver* observer) const
{
    const int32_t presence = bag->HasProperty(id);
    if (presence != zusys::kOk) {
        if (observer != nullptr) observer->Absent(id, presence);
        return T();
    }
    if (observer == nullptr) return GetProperty<T>(id);
    return ObservedProperty<T>(id, *observer);
}

template int32_t PropertyBagHandle::GetPropertyOrDefault<int32_t>(
    uint32_t id, PropertyReadObserver* observer) const;
template uint32_t PropertyBagHandle::GetPropertyOrDefault<uint32_t>(
    uint32_t id, PropertyReadObserver* observer) const;
template std::string PropertyBagHandle::GetPropertyOrDefault<std::string>(
    uint32_t id, PropertyReadObserver* observer) const;

bool PropertyBagHandle::GetIndexedProperty(uint32_t base, uint32_t index, std::string& out,
                                           PropertyReadObserver* observer) const
{
    const uint32_t id = base + index;
    const int32_t presence = bag->HasProperty(id);
    if (presence != zusys::kOk) {
        if (observer != nullptr) observer->Absent(id, presence);
        return false;
    }
    if (index > kLastIndex) {
        if (observer != nullptr) observer->Failed(id, zusys::kFail);
        throw FailException(zusys::kFail, kIndexLimitSite);
    }
    std::string value = observer == nullptr ? GetProperty<std::string>(id)
                                            : ObservedProperty<std::string>(id, *observer);
    out.swap(value);
    return true;
}

}  // namespace sysclient
