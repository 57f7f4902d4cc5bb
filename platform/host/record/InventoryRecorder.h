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
// A Next that answers 0 with no item is asked again, as the plug-in asks it,
// and nothing is recorded for it; the search ends with the first other status
// or when its limit is reached.
//
// Each call into the library is timed on the calling thread, with a steady
// clock, around the call alone: the framework's opening, the search, and
// every presence query and typed read of a property.
//
// One framework is opened and released per call, on the calling thread; no
// notification is registered. A library call that never returns is not
// interrupted: the limit is looked at between the items.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/record/InventoryWriter.h"
#include "platform/sysapi/Inventory.h"
#include "sysapi/SysApi.h"

namespace wbhost {

using InstantiateFrameworkFn = int32_t (*)(uint8_t flag1, uint8_t flag2, IksSysFramework** out);

// When a recording is given up: once timeout has passed since it began, or
// once stopRequested answers true.
struct RecordLimit {
    std::chrono::milliseconds timeout;
    std::function<bool()> stopRequested;
};

// target is UTF-8. Throws WbhostError(kRecordFailed) when the target is not
// UTF-8, the framework cannot be opened, the search is refused, Next fails
// before the end of the items, or a text holds a unit that is not a Unicode
// scalar value (UTF-8 cannot carry it); WbhostError(kNoList) when the limit
// ends the search; std::bad_alloc. times gets how long the calls took (the
// median read is 0 when nothing was read).
std::vector<zusim::Item> RecordItems(InstantiateFrameworkFn instantiate, const std::string& target,
                                     const RecordLimit& limit, RecordedTimes& times);

}  // namespace wbhost
