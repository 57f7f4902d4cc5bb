#include "platform/sysapi/FaultPlan.h"

#include <utility>

namespace zusim {

void FaultPlan::FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal, int32_t status,
                         bool afterWork)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(CallRule{iface, position, ordinal, status, afterWork, 0});
}

void FaultPlan::FailProperty(std::wstring item, uint32_t id, int32_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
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
    calls_.clear();
    properties_.clear();
    presenceAnswersOne_ = false;
}

void FaultPlan::ResetCallCounts() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    callCounts_ = {};
}

std::optional<FaultPlan::CallRule> FaultPlan::CallFault(ZusimInterface iface,
                                                        uint32_t position) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++callCounts_[iface][position];
    std::optional<CallRule> answer;
    // Every matching rule counts the call, so that each rule's ordinal is
    // counted from its own arming.
    for (CallRule& rule : calls_) {
        if (rule.iface != iface || rule.position != position) continue;
        ++rule.seen;
        const bool due = rule.ordinal == ZUSIM_EVERY_CALL || rule.seen == rule.ordinal;
        if (due && !answer) answer = rule;
    }
    return answer;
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
    if (!CanFail(iface, position)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return callCounts_[iface][position];
}

bool FaultPlan::PresenceAnswersOne() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return presenceAnswersOne_;
}

}  // namespace zusim
