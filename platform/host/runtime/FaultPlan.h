// Which calls of the host functions fail, and how; and how often each
// function was called. Not thread-safe: the runtime's lock guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/host/runtime/HostControl.h"

namespace wbhost {

class FaultPlan {
public:
    // False when function or fault is out of range or the fault does not apply to function.
    bool Inject(WbhostFunction function, WbhostFault fault, uint32_t onCall);
    // Counts one call of function and returns the fault that hits this call, if any.
    std::optional<WbhostFault> OnCall(WbhostFunction function);
    // Whether the call hit by fault does its work before it answers failure.
    static bool FailsAfterEffect(std::optional<WbhostFault> fault);
    std::size_t CallCount(WbhostFunction function) const;  // 0 for an out-of-range function
    void ClearFaults();
    void Clear();

private:
    struct Plan {
        std::optional<WbhostFault> fault;
        uint64_t onCall = 0;  // 0: every call
        uint64_t callsSinceInjected = 0;
    };

    std::array<Plan, WBHOST_FN_COUNT> plans_{};
    std::array<std::size_t, WBHOST_FN_COUNT> calls_{};
};

}  // namespace wbhost
