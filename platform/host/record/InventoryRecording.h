// wbhost --record: the items a search of a target answers, recorded into a
// file of the stand-in's inventory format that replays them, or onto stdout.
//
// The destination is settled first, before any library is loaded: FILE, or
// where its symbolic links lead, must be a regular file or not exist yet
// (AtomicFile); "-" is stdout. The recording is put in place only when the
// whole search was recorded and no stop was asked for; until then FILE stays
// as it was, and the temporary file beside it goes with the object. Made and
// used on one thread.
#pragma once

#include <optional>
#include <string>

#include "platform/host/record/AtomicFile.h"
#include "platform/host/record/InventoryRecorder.h"

namespace wbhost {

class WbhostError;

class InventoryRecording {
public:
    // The path that stands for stdout.
    static constexpr const char* kStdout = "-";

    // Throws WbhostError(kRecordFailed) naming path when it cannot be
    // recorded into; std::bad_alloc.
    InventoryRecording(const std::string& path, RecordLimit limit);

    // Records target through the library's instantiate and puts the
    // recording in place; returns the summary for stderr, which names the
    // items without a property bag. Throws WbhostError naming the path once:
    // kNoList when the limit ended the recording, kOutputFailed when stdout
    // could not be written, kRecordFailed for every other failure;
    // std::bad_alloc.
    std::string Record(InstantiateFrameworkFn instantiate, const std::string& target);

private:
    [[noreturn]] void Fail(const WbhostError& error) const;
    void Put(const std::string& content);
    static void PutOnStdout(const std::string& content);

    std::string where_;  // the path, or "stdout"
    RecordLimit limit_;
    std::optional<AtomicFile> file_;  // none: stdout
};

}  // namespace wbhost
