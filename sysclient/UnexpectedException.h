// Raised when a property-bag handle would be made from a null interface
// pointer, with status 0x8000FFFF. Carries no message.
// Fixed: docs/contract.md, "Diagnostics" (the status).
#pragma once

#include "sysclient/HResultException.h"

namespace sysclient {

class UnexpectedException : public HResultException {
public:
    UnexpectedException(int32_t status, const SourceLocation& location) noexcept
        : HResultException(status, location)
    {
    }
};

}  // namespace sysclient
