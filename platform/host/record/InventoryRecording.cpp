/*
 * Ties a search to its destination. The constructor settles where the recording goes; Record then
 * runs the search, turns the items into JSON, has Put write it and returns the summary. An empty
 * file_ means stdout. Errors of the recorder and the file are turned into WbhostError here, with
 * the path added, and an uncommitted temporary file goes when file_ is destroyed.
 */
#include "platform/host/record/InventoryRecording.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/host/record/InventoryWriter.h"
#include "platform/host/base/WbhostError.h"
#include "platform/sysapi/WideText.h"

namespace wbhost {
namespace {

std::string Counted(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " item" : " items");
}

std::string Summary(const std::vector<zusim::Item>& items, const std::string& target,
                    const std::string& where)
{
    std::string bagless;
    std::size_t without = 0;
    for (const zusim::Item& item : items) {
        if (item.hasPropertyBag) continue;
        // The counter is raised after the comparison, so the first name gets no comma: "item-2,
        // item-5".
        bagless += (without++ == 0 ? "" : ", ") + zusim::WideToUtf8(item.name);
    }
    std::string summary = "recorded " + Counted(items.size());
    if (without != 0)
        summary += " (" + std::to_string(without) + " without a property bag: " + bagless + ")";
    return summary + " of " + target + " to " + where;
}

std::string Refused(const std::string& path, const std::string& reason)
{
    return "cannot record into " + path + ": " + reason;
}

}  // namespace

InventoryRecording::InventoryRecording(const std::string& path, RecordLimit limit)
    : where_(path == kStdout ? "stdout" : path),
      limit_(std::move(limit))
{
    if (path == kStdout) return;
    // NotRegularFileError is caught ahead of its base AtomicFileError, which would otherwise take
    // it and lose the hint about stdout.
    try {
        file_.emplace(path);
    } catch (const NotRegularFileError& error) {
        throw WbhostError(
            ExitCode::kRecordFailed,
            Refused(path, error.what() + std::string(" (--record=- writes to stdout)")));
    } catch (const AtomicFileError& error) {
        throw WbhostError(ExitCode::kRecordFailed, Refused(path, error.what()));
    }
}

std::string InventoryRecording::Record(InstantiateFrameworkFn instantiate,
                                       const std::string& target)
{
    try {
        RecordedTimes times;
        const std::vector<zusim::Item> items = RecordItems(instantiate, target, limit_, times);
        Put(InventoryJson(target, items, times));
        return Summary(items, target, where_);
    } catch (const WbhostError& error) {
        // Thrown from inside a handler, so the handler beside it does not catch it again and the
        // path is added once.
        Fail(error);
    } catch (const AtomicFileError& error) {
        Fail(WbhostError(ExitCode::kRecordFailed, error.what()));
    }
}

void InventoryRecording::Fail(const WbhostError& error) const
{
    // The code is carried over, so that a search ended by its limit still leaves as kNoList.
    throw WbhostError(error.code(), Refused(where_, error.what()));
}

// A recording that cannot be written to stdout fails as every other write
// to stdout does, not as a refused destination.
void InventoryRecording::PutOnStdout(const std::string& content)
{
    try {
        WriteAll(STDOUT_FILENO, content);
    } catch (const AtomicFileError& error) {
        throw WbhostError(ExitCode::kOutputFailed, error.what());
    }
}

void InventoryRecording::Put(const std::string& content)
{
    if (!file_) return PutOnStdout(content);
    // Written and flushed in full before the stop is looked at, with Commit last: a throw before
    // the rename leaves the destination as it was.
    file_->Write(content);
    // A stop asked for during the write, which the search no longer sees.
    if (limit_.stopRequested())
        throw WbhostError(ExitCode::kNoList,
                          "a signal stopped the recording before it was put in place");
    file_->Commit();
}

}  // namespace wbhost
