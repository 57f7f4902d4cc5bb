/*
 * Carries one recording from the search to the file. RecordItems finishes before the text is built
 * and the file replaced, so a failed search never touches path; the summary is worded last, from
 * the same items.
 */
#include "platform/host/InventoryRecording.h"

#include <system_error>
#include <vector>

#include "platform/host/AtomicFile.h"
#include "platform/host/InventoryWriter.h"
#include "platform/host/WbhostError.h"
#include "platform/sysapi/WideText.h"

namespace wbhost {
namespace {

std::string Counted(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

std::string Summary(const std::vector<zusim::Item>& items, const std::string& target,
                    const std::string& path)
{
    std::string bagless;
    std::size_t without = 0;
    for (const zusim::Item& item : items) {
        if (item.hasPropertyBag) continue;
        // The counter also decides the separator: with item-2 and item-3 lacking a bag, the text
        // becomes "item-2, item-3" and the count 2.
        bagless += (without++ == 0 ? "" : ", ") + zusim::WideToUtf8(item.name);
    }
    std::string summary = "recorded " + Counted(items.size());
    if (without != 0)
        summary += " (" + std::to_string(without) + " without a property bag: " + bagless + ")";
    return summary + " of " + target + " to " + path;
}

}  // namespace

std::string RecordInventory(InstantiateFrameworkFn instantiate, const std::string& target,
                            const std::string& path)
{
    RecordedTimes times;
    const std::vector<zusim::Item> items = RecordItems(instantiate, target, times);
    // Only file errors are reworded here; what RecordItems throws keeps its own message, and
    // std::bad_alloc passes through.
    try {
        ReplaceFileContent(path, InventoryJson(target, items, times));
    } catch (const std::system_error& error) {
        throw WbhostError(ExitCode::kRecordFailed,
                          "cannot record into " + path + ": " + error.what());
    }
    return Summary(items, target, path);
}

}  // namespace wbhost
