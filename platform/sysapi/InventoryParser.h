// The JSON form of an inventory (docs/sysapi-inventory.md) turned into an
// Inventory. Stateless; any thread.
#pragma once

#include <string_view>

#include "platform/sysapi/Inventory.h"
#include "platform/sysapi/LocatedJson.h"

namespace zusim {

// Throws TextError naming the line and column of the first problem, and
// std::bad_alloc.
Inventory ParseInventory(std::string_view text);

}  // namespace zusim
