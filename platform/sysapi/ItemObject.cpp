#include "platform/sysapi/ItemObject.h"

#include <string>

#include "platform/sysapi/BStr.h"

namespace zusim {

namespace {

constexpr uint32_t kHasPropertyPosition = 4;
constexpr uint32_t kInt32Position = 16;
constexpr uint32_t kUInt32Position = 17;
constexpr uint32_t kTextPosition = 20;

}  // namespace

void* ItemObject::Answer(const ZuIid& iid) noexcept
{
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
    if (iid == IID_IksSysPropertyBag && item_->hasPropertyBag)
        return static_cast<IksSysPropertyBag*>(this);
    return nullptr;
}

int32_t ItemObject::HasProperty(uint32_t id)
{
    FaultPlan& faults = Simulator::Instance().Faults();
    if (auto fault = faults.CallFault(ZUSIM_IF_ITEM, kHasPropertyPosition)) return *fault;
    if (faults.PresenceAnswersOne()) return zusys::kFalse;
    return item_->properties.count(id) != 0 ? zusys::kOk : zusys::kFalse;
}

template <class T>
int32_t ItemObject::Lookup(uint32_t position, uint32_t id, const T*& value) const noexcept
{
    FaultPlan& faults = Simulator::Instance().Faults();
    if (auto fault = faults.CallFault(ZUSIM_IF_ITEM, position)) return *fault;
    if (auto fault = faults.PropertyFault(item_->name, id)) return *fault;
    auto property = item_->properties.find(id);
    if (property == item_->properties.end()) return zusys::kFail;
    value = std::get_if<T>(&property->second);
    return value != nullptr ? zusys::kOk : zusys::kInvalidArg;
}

int32_t ItemObject::GetInt32(uint32_t id, int32_t* value)
{
    if (value == nullptr) return zusys::kPointer;
    const int32_t* found = nullptr;
    const int32_t status = Lookup(kInt32Position, id, found);
    if (found != nullptr) *value = *found;
    return status;
}

int32_t ItemObject::GetUInt32(uint32_t id, uint32_t* value)
{
    if (value == nullptr) return zusys::kPointer;
    const uint32_t* found = nullptr;
    const int32_t status = Lookup(kUInt32Position, id, found);
    if (found != nullptr) *value = *found;
    return status;
}

int32_t ItemObject::GetText(uint32_t id, CzuBStr* text)
{
    return StatusGuarded([&] {
        if (text == nullptr) return zusys::kPointer;
        const std::wstring* found = nullptr;
        const int32_t status = Lookup(kTextPosition, id, found);
        if (found != nullptr) *text = HandOut(MakeBStr(*found));
        return status;
    });
}

}  // namespace zusim
