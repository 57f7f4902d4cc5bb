// Asks a plug-in for the name list of one application reference, the way the
// host's resource-name control does, and tells the list that the plug-in's
// discovery produced from the empty one it hands out while that discovery
// still runs (see PluginThreadWatch). Single-threaded: used on wbhost's main
// thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/wbhost/PluginLibrary.h"
#include "platform/host/wbhost/StopSignal.h"

namespace wbhost {

enum class PollStatus { kList, kUnchanged, kNotYet };

struct PollResult {
    PollStatus status;
    std::vector<std::string> names;  // kList only
    // No thread that the plug-in started in an earlier call was still running
    // when this call began, so its answer is what that work left.
    bool settled;
};

// What WaitForList waits for.
struct ListWait {
    std::string target;  // named in the messages
    std::chrono::milliseconds timeout;
    bool forceRefresh;  // for the first call
    // Wait past the empty list handed out while the first discovery runs, for
    // the one it produces.
    bool discovered;
};

struct FirstList {
    std::vector<std::string> names;
    bool interim;  // the empty list of a discovery still running
};

class NameListPoller {
public:
    static constexpr std::chrono::milliseconds kInterval{50};

    NameListPoller(GetIOControlNamesFn getNames, uint32_t appRef)
        : getNames_(getNames),
          appRef_(appRef)
    {
    }

    // One call of GetIOControlNames. The result array, if any, is read and
    // freed before it returns. Throws WbhostError for result 7
    // (kPluginFailed), for any result other than 0, 1 and 2, and for a
    // malformed array (kUnexpectedResult).
    PollResult Poll(bool forceRefresh) const;

    // Polls every kInterval until a list arrives, or with wait.discovered
    // until discovery's list has. A list with names is always discovery's,
    // as is any list, or the confirmation of the one held, answered after the
    // plug-in's threads have ended. While it waits, a WaitStatusLine on
    // stderr, if that is a terminal. Throws WbhostError(kNoList) at the
    // timeout or when stop is requested, and whatever Poll throws.
    FirstList WaitForList(const ListWait& wait, const StopSignal& stop) const;

private:
    GetIOControlNamesFn getNames_;
    uint32_t appRef_;
};

}  // namespace wbhost
