// Raised by a framework wrapper whose list argument is empty, with status
// 0x80070057. Carries no message.
// Fixed: docs/contract.md, "Diagnostics" (the status).
#pragma once

#include "sysclient/HResultException.h"

namespace sysclient {

class InvalidArgException : public HResultException {
public:
    InvalidArgException(int32_t status, const SourceLocation& location) noexcept
        : HResultException(status, location)
    {
    }
};

}  // namespace sysclient
