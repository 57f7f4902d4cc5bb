// The stand-in's inventory format (docs/sysapi-inventory.md) for one target
// and its items, as a recording keeps them.
//
// The text is UTF-8 and depends on nothing but its input, so that the same
// items give the same bytes: items in their order, properties by id, ids and
// uint32 values and statuses as hex, runs of consecutive plain texts as one
// text_list.
#pragma once

#include <string>
#include <vector>

#include "platform/sysapi/Inventory.h"

namespace wbhost {

// The one target is also the default target. Item names and texts must hold
// Unicode scalar values only; target is UTF-8. Throws std::bad_alloc.
std::string InventoryJson(const std::string& target, const std::vector<zusim::Item>& items);

}  // namespace wbhost
