// The stand-in's inventory format (docs/sysapi-inventory.md) for one target
// and its items, as a recording keeps them.
//
// The text is UTF-8 and depends on nothing but its input, so that the same
// items give the same bytes: items in their order, properties by id, ids and
// uint32 values and statuses as hex, runs of consecutive plain texts as one
// text_list; the measured times as the format's delays, on their own lines
// ("framework_open_ms", "property_read_ms" at the top, "search_ms" in the
// target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysapi/Inventory.h"

namespace wbhost {

// How long a recording's calls took, in whole milliseconds of at most
// zusim::kMaxDelayMs: the framework's opening, the search, and the median
// property-bag read (presence queries and typed reads alike).
struct RecordedTimes {
    uint32_t frameworkOpenMs = 0;
    uint32_t searchMs = 0;
    uint32_t propertyReadMs = 0;
};

// The one target is also the default target. Item names and texts must hold
// Unicode scalar values only; target is UTF-8. Throws std::bad_alloc.
std::string InventoryJson(const std::string& target, const std::vector<zusim::Item>& items,
                          const RecordedTimes& times);

}  // namespace wbhost
