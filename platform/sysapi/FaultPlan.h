// Failures asked for by a test: calls of one operation by ordinal (counted by
// platform/common's ArmedFaults over the operations of FailableOperations.h),
// typed reads of one property of one item, and presence queries that answer
// 1. Any thread may call; each check is atomic with respect to arming and
// clearing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/ArmedFaults.h"
#include "platform/sysapi/FailableOperations.h"
#include "platform/sysapi/SimControl.h"

namespace zusim {

class FaultPlan {
public:
    // Whether (iface, position) is an operation that checks for faults.
    static bool CanFail(ZusimInterface iface, uint32_t position) noexcept
    {
        return FindFailable(iface, position) != nullptr;
    }

    // ordinal: 1 for the next call, ZUSIM_EVERY_CALL for all. afterWork: the
    // call does its work (delivers its outputs, takes its effect) before it
    // answers status. Throws std::bad_alloc.
    void FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal, int32_t status,
                  bool afterWork);
    void FailProperty(std::wstring item, uint32_t id, int32_t status);
    void SetPresenceAnswersOne(bool on) noexcept;
    void Clear() noexcept;
    void ResetCallCounts() noexcept;

    // Counts one call of (iface, position), then runs work() unless a fault
    // fails the call before it. Answers the fault's status, if one hits the
    // call, else work's.
    template <class Work>
    int32_t Run(ZusimInterface iface, uint32_t position, Work&& work)
    {
        const std::optional<CallRule> fault = CallFault(iface, position);
        if (fault && !fault->afterWork) return fault->status;
        const int32_t status = work();
        return fault ? fault->status : status;
    }
    std::optional<int32_t> PropertyFault(const std::wstring& item, uint32_t id) const noexcept;
    bool PresenceAnswersOne() const noexcept;
    // Calls of (iface, position) since the last ResetCallCounts.
    uint64_t CallCount(ZusimInterface iface, uint32_t position) const noexcept;

private:
    struct CallRule {
        int32_t status;
        bool afterWork;
    };
    struct PropertyRule {
        std::wstring item;
        uint32_t id;
        int32_t status;
    };

    // The row of (iface, position) in the table of calls.
    static constexpr std::size_t Operation(ZusimInterface iface, uint32_t position) noexcept
    {
        return static_cast<std::size_t>(iface) * kFailablePositions + position;
    }
    std::optional<CallRule> CallFault(ZusimInterface iface, uint32_t position) noexcept;

    mutable std::mutex mutex_;
    platform::ArmedFaults<CallRule, std::size_t{ZUSIM_IF_COUNT} * kFailablePositions> calls_;
    std::vector<PropertyRule> properties_;
    bool presenceAnswersOne_ = false;
};

}  // namespace zusim
