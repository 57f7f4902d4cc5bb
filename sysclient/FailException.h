// Raised by the indexed property read for an index past 4094, with status
// 0x80004005. Carries no message.
// Fixed: docs/contract.md, "Diagnostics" (the status).
#pragma once

#include "sysclient/HResultException.h"

namespace sysclient {

class FailException : public HResultException {
public:
    FailException(int32_t status, const SourceLocation& location) noexcept
        : HResultException(status, location)
    {
    }
};

}  // namespace sysclient
