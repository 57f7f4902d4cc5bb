// The half of a stand-in's fault plan that does not depend on what its
// operations are: faults armed on numbered operations by ordinal, and a count
// of each operation's calls. A rule counts the calls of its operation from its
// own arming; ordinal 1 is the next call, 2 the one after, and 0 every call.
// Several rules on one operation all count, and the first armed that is due
// hits the call. Each stand-in keeps its own table of what can fail and how.
// Not synchronised: the stand-in's lock guards it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

template <class Fault, std::size_t kOperations>
class ArmedFaults {
public:
    static constexpr uint32_t kEveryCall = 0;

    // operation < kOperations. Throws std::bad_alloc.
    void Arm(std::size_t operation, uint32_t ordinal, Fault fault)
    {
        rules_.push_back(Rule{operation, ordinal, 0, std::move(fault)});
    }
    void Disarm(std::size_t operation) noexcept
    {
        rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                    [&](const Rule& rule) { return rule.operation == operation; }),
                     rules_.end());
    }
    void DisarmAll() noexcept { rules_.clear(); }
    void ResetCallCounts() noexcept { counts_ = {}; }

    // Counts one call of operation (< kOperations) and answers the fault that
    // hits it, if any.
    std::optional<Fault> OnCall(std::size_t operation)
    {
        ++counts_[operation];
        std::optional<Fault> due;
        for (Rule& rule : rules_) {
            if (rule.operation != operation) continue;
            ++rule.seen;
            if (!due && (rule.ordinal == kEveryCall || rule.seen == rule.ordinal)) due = rule.fault;
        }
        return due;
    }
    // 0 for an operation out of range.
    uint64_t CallCount(std::size_t operation) const noexcept
    {
        return operation < kOperations ? counts_[operation] : 0;
    }

private:
    struct Rule {
        std::size_t operation;
        uint32_t ordinal;
        uint64_t seen;
        Fault fault;
    };

    std::vector<Rule> rules_;
    std::array<uint64_t, kOperations> counts_{};
};

}  // namespace platform
