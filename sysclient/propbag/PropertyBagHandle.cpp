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
T PropertyBagHandle::GetPropertyOrDefault(uint32_t id) const
{
    if (!HasProperty(id)) return T();
    return GetProperty<T>(id);
}

template int32_t PropertyBagHandle::GetPropertyOrDefault<int32_t>(uint32_t id) const;
template uint32_t PropertyBagHandle::GetPropertyOrDefault<uint32_t>(uint32_t id) const;
template std::string PropertyBagHandle::GetPropertyOrDefault<std::string>(uint32_t id) const;

bool PropertyBagHandle::GetIndexedProperty(uint32_t base, uint32_t index, std::string& out) const
{
    const uint32_t id = base + index;
    if (!HasProperty(id)) return false;
    if (index > kLastIndex) throw FailException(zusys::kFail, kIndexLimitSite);
    std::string value = GetProperty<std::string>(id);
    out.swap(value);
    return true;
}

}  // namespace sysclient
