// Failures asked for by a test: calls of one operation by ordinal, typed reads
// of one property of one item, and presence queries that answer 1. Any thread
// may call; each check is atomic with respect to arming and clearing.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sysapi/SimControl.h"

namespace zusim {

class FaultPlan {
public:
    // Whether (iface, position) is an operation that checks for faults.
    static bool CanFail(ZusimInterface iface, uint32_t position) noexcept;

    // ordinal: 1 for the next call, ZUSIM_EVERY_CALL for all. Throws std::bad_alloc.
    void FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal, int32_t status);
    void FailProperty(std::wstring item, uint32_t id, int32_t status);
    void SetPresenceAnswersOne(bool on) noexcept;
    void Clear() noexcept;

    // Counts one call of (iface, position); the status it must answer, if any.
    std::optional<int32_t> CallFault(ZusimInterface iface, uint32_t position) noexcept;
    std::optional<int32_t> PropertyFault(const std::wstring& item, uint32_t id) const noexcept;
    bool PresenceAnswersOne() const noexcept;

private:
    struct CallRule {
        ZusimInterface iface;
        uint32_t position;
        uint32_t ordinal;
        int32_t status;
        uint32_t seen;
    };
    struct PropertyRule {
        std::wstring item;
        uint32_t id;
        int32_t status;
    };

    mutable std::mutex mutex_;
    std::vector<CallRule> calls_;
    std::vector<PropertyRule> properties_;
    bool presenceAnswersOne_ = false;
};

}  // namespace zusim
