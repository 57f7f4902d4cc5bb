// The library's status for a failure kept inside a function the plug-in or a
// test calls: running out of memory is the out-of-memory status, anything else
// the unexpected-failure status.
#pragma once

#include <cstdint>

#include "platform/common/CallGuarded.h"
#include "sysapi/SysApi.h"

namespace zusim {

template <typename Body>
int32_t StatusGuarded(Body&& body) noexcept
{
    return platform::CallGuarded<int32_t>(zusys::kOutOfMemory, zusys::kUnexpected, body);
}

}  // namespace zusim
