// Which calls of the host functions fail, and how; and how often each
// function was called: which fault applies to which function, over the
// shared counting of platform/common. Not thread-safe: the runtime's lock
// guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/common/ArmedFaults.h"
#include "platform/host/runtime/HostControl.h"

namespace wbhost {

class FaultPlan {
public:
    // False when function or fault is out of range or the fault does not
    // apply to function. onCall as ArmedFaults' ordinal; a new fault replaces
    // the function's last. Throws std::bad_alloc.
    bool Inject(WbhostFunction function, WbhostFault fault, uint32_t onCall);
    // Counts one call of function and returns the fault that hits this call, if any.
    std::optional<WbhostFault> OnCall(WbhostFunction function);
    // Whether the call hit by fault does its work before it answers failure.
    static bool FailsAfterEffect(std::optional<WbhostFault> fault);
    std::size_t CallCount(WbhostFunction function) const;  // 0 for an out-of-range function
    void ClearFaults();
    void Clear();

private:
    platform::ArmedFaults<WbhostFault, WBHOST_FN_COUNT> armed_;
};

}  // namespace wbhost
