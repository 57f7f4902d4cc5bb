// The status check applied to every checked call into the system
// configuration library.
#pragma once

#include <cstdint>

#include "sysclient/HResultException.h"

namespace sysclient {

// Returns when status >= 0. Otherwise throws HResultException with status and
// location; a non-empty description becomes its message (UTF-8). A failing
// conversion of the description propagates in place of the exception.
void ThrowIfFailed(int32_t status, const SourceLocation& location,
                   const wchar_t* description = nullptr);

}  // namespace sysclient
