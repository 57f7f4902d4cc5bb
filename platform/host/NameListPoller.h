// Asks a plug-in for the name list of one application reference, the way the
// host's resource-name control does. Single-threaded: used on wbhost's main
// thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/PluginLibrary.h"
#include "platform/host/StopSignal.h"

namespace wbhost {

enum class PollStatus { kList, kUnchanged, kNotYet };

struct PollResult {
    PollStatus status;
    std::vector<std::string> names;  // kList only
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

    // Polls every kInterval until a list arrives, the first call with
    // forceRefresh as given. Throws WbhostError(kNoList) at the deadline or
    // when stop is requested, and whatever Poll throws.
    std::vector<std::string> WaitForList(std::chrono::steady_clock::time_point deadline,
                                         const StopSignal& stop, bool forceRefresh) const;

private:
    GetIOControlNamesFn getNames_;
    uint32_t appRef_;
};

}  // namespace wbhost
