// The runtime's status for a failure kept inside one of its C functions:
// running out of memory is WBHOST_STATUS_NO_MEMORY, anything else
// WBHOST_STATUS_INTERNAL.
#pragma once

#include <cstdint>

#include "platform/common/CallGuarded.h"
#include "platform/host/runtime/HostControl.h"

namespace wbhost {

template <typename Body>
int32_t StatusGuarded(Body&& body) noexcept
{
    return platform::CallGuarded<int32_t>(WBHOST_STATUS_NO_MEMORY, WBHOST_STATUS_INTERNAL, body);
}

}  // namespace wbhost
