// wbhost --record: the items a search of a target answers, recorded into a
// file of the stand-in's inventory format that replays them.
#pragma once

#include <string>

#include "platform/host/InventoryRecorder.h"

namespace wbhost {

// Records target through the library's instantiate and replaces path with
// the recording; returns the summary for stderr, which names the items
// without a property bag. Nothing is written unless the whole search was
// recorded, and path is left as it was on every failure. Throws
// WbhostError(kRecordFailed) with the reason; std::bad_alloc.
std::string RecordInventory(InstantiateFrameworkFn instantiate, const std::string& target,
                            const std::string& path);

}  // namespace wbhost
