/*
 * Answers property queries from the shared, constant Item behind the object. The three typed
 * getters check the out pointer and then go through Read, which settles the status and calls back
 * to deliver a value of the requested type. Calls run inside the fault plan, which can put its own
 * status in place of the recorded one.
 */
#include "platform/sysapi/ItemObject.h"

#include <string>

#include "platform/sysapi/BStr.h"
#include "platform/sysapi/Pause.h"

namespace zusim {

namespace {

constexpr uint32_t kHasPropertyPosition = FailablePosition(ZUSIM_IF_ITEM, 4);
constexpr uint32_t kInt32Position = FailablePosition(ZUSIM_IF_ITEM, 16);
constexpr uint32_t kUInt32Position = FailablePosition(ZUSIM_IF_ITEM, 17);
constexpr uint32_t kTextPosition = FailablePosition(ZUSIM_IF_ITEM, 20);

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
    return faults.Run(ZUSIM_IF_ITEM, kHasPropertyPosition, [&] {
        Pause(item_->propertyReadMs);
        // Comes after the pause, so this forced answer takes as long as a real one.
        if (faults.PresenceAnswersOne()) return zusys::kFalse;
        const bool present = item_->properties.count(id) != 0 || item_->readStatuses.count(id) != 0;
        return present ? zusys::kOk : zusys::kFalse;
    });
}

template <class T, class Deliver>
int32_t ItemObject::Read(uint32_t position, uint32_t id, Deliver&& deliver) const
{
    FaultPlan& faults = Simulator::Instance().Faults();
    return faults.Run(ZUSIM_IF_ITEM, position, [&] {
        Pause(item_->propertyReadMs);
        // A planned fault wins over both value and recorded status, and nothing is delivered.
        if (auto fault = faults.PropertyFault(item_->name, id)) return *fault;
        auto recorded = item_->readStatuses.find(id);
        const int32_t status =
            recorded != item_->readStatuses.end() ? recorded->second : zusys::kOk;
        auto property = item_->properties.find(id);
        // Without a value, a recorded status is the answer; with neither, the property is absent
        // and the read fails.
        if (property == item_->properties.end())
            return status != zusys::kOk ? status : zusys::kFail;
        const T* value = std::get_if<T>(&property->second);
        // A wrong type hides a recorded status too, and int32 and uint32 are not converted into
        // each other.
        if (value == nullptr) return zusys::kInvalidArg;
        deliver(*value);
        return status;
    });
}

int32_t ItemObject::GetInt32(uint32_t id, int32_t* value)
{
    if (value == nullptr) return zusys::kPointer;
    return Read<int32_t>(kInt32Position, id, [&](int32_t found) { *value = found; });
}

int32_t ItemObject::GetUInt32(uint32_t id, uint32_t* value)
{
    if (value == nullptr) return zusys::kPointer;
    return Read<uint32_t>(kUInt32Position, id, [&](uint32_t found) { *value = found; });
}

int32_t ItemObject::GetText(uint32_t id, CzuBStr* text)
{
    // The guard is needed because making the string can throw. The number getters go without, as
    // copying an integer cannot.
    return StatusGuarded([&] {
        if (text == nullptr) return zusys::kPointer;
        return Read<std::wstring>(kTextPosition, id, [&](const std::wstring& found) {
            *text = HandOut(MakeBStr(found));
        });
    });
}

}  // namespace zusim
