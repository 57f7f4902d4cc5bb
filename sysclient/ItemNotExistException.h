// Part of the status family for items that do not exist; nothing in this plug-
// in raises it. Carries no message.
#pragma once

#include "sysclient/HResultException.h"

namespace sysclient {

class ItemNotExistException : public HResultException {
public:
    ItemNotExistException(int32_t status, const SourceLocation& location) noexcept
        : HResultException(status, location)
    {
    }
};

}  // namespace sysclient
