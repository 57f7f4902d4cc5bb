// What one search of a target answers, read through the system configuration
// library the way the plug-in reads it, as items of the stand-in's inventory.
//
// Every delivered item is kept, in delivery order, also one without a
// property bag (the plug-in skips it). The library gives items no names, so
// they are named item-1, item-2, ... by position. Of an item with a bag, every
// property that the plug-in's listing rules may read is asked for, whatever
// the rules would decide: a property the presence query does not answer 0 for
// is left out; a present one keeps what its typed read answered, the value
// and any status other than 0, so that a replay answers the read the same
// way. The labels are read at indices 0 to the label count less one, at
// least index 0 and at most index 4095 (the first the plug-in refuses when
// present).
//
// One framework is opened and released per call, on the calling thread; no
// notification is registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysapi/Inventory.h"
#include "sysapi/SysApi.h"

namespace wbhost {

using InstantiateFrameworkFn = int32_t (*)(uint8_t flag1, uint8_t flag2, IksSysFramework** out);

// target is UTF-8. Throws WbhostError(kRecordFailed) when the target is not
// UTF-8, the framework cannot be opened, the search is refused, Next fails
// before the end of the items, or a text holds a unit that is not a Unicode
// scalar value (UTF-8 cannot carry it); std::bad_alloc.
std::vector<zusim::Item> RecordItems(InstantiateFrameworkFn instantiate, const std::string& target);

}  // namespace wbhost
