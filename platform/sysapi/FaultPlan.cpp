/*
 * Holds the armed failures and answers, call by call, whether one applies, with one mutex guarding
 * all of it. Run, in the header, gets its rule from CallFault and does the work after the lock is
 * released, so a slow call delays neither arming nor other calls. Rules are handed out by value
 * and stay usable after Clear.
 */
#include "platform/sysapi/FaultPlan.h"

#include <utility>

namespace zusim {

static_assert(ZUSIM_EVERY_CALL == platform::ArmedFaults<int, 1>::kEveryCall,
              "the control interface's every-call ordinal is the shared one");

void FaultPlan::FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal, int32_t status,
                         bool afterWork)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.Arm(Operation(iface, position), ordinal, CallRule{status, afterWork});
}

void FaultPlan::FailProperty(std::wstring item, uint32_t id, int32_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Rules are appended, not replaced: PropertyFault returns the first match, so the earliest
    // rule for an item and id holds until Clear.
    properties_.push_back(PropertyRule{std::move(item), id, status});
}

void FaultPlan::SetPresenceAnswersOne(bool on) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    presenceAnswersOne_ = on;
}

void FaultPlan::Clear() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.DisarmAll();
    properties_.clear();
    presenceAnswersOne_ = false;
}

void FaultPlan::ResetCallCounts() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.ResetCallCounts();
}

std::optional<FaultPlan::CallRule> FaultPlan::CallFault(ZusimInterface iface,
                                                        uint32_t position) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.OnCall(Operation(iface, position));
}

std::optional<int32_t> FaultPlan::PropertyFault(const std::wstring& item,
                                                uint32_t id) const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PropertyRule& rule : properties_)
        if (rule.id == id && rule.item == item) return rule.status;
    return std::nullopt;
}

uint64_t FaultPlan::CallCount(ZusimInterface iface, uint32_t position) const noexcept
{
    // Checked before Operation forms an index: a position equal to kFailablePositions would
    // otherwise name position 0 of the next interface.
    if (!CanFail(iface, position)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.CallCount(Operation(iface, position));
}

bool FaultPlan::PresenceAnswersOne() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return presenceAnswersOne_;
}

}  // namespace zusim
