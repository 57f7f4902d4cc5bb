/*
 * Turns the plug-in's numeric results into a list, a status or an exception. WaitForList repeats
 * Poll until it yields a list, so a failure that Poll throws ends the wait at once.
 */
#include "platform/host/NameListPoller.h"

#include <thread>

#include "platform/host/ResultArray.h"
#include "platform/host/WbhostError.h"

namespace wbhost {

PollResult NameListPoller::Poll(bool forceRefresh) const
{
    HostArrayHandle handed = nullptr;
    const int32_t result =
        getNames_(appRef_, nullptr, nullptr, &handed, nullptr, forceRefresh ? 1 : 0);
    // Takes the handle before the result is examined, so that the throwing branches give up the
    // array too.
    const ResultArray array(handed);
    switch (result) {
    case 0:
        if (array.empty())
            throw WbhostError(ExitCode::kUnexpectedResult, "result 0 came without an array");
        return {PollStatus::kList, array.Names()};
    case 1:
        return {PollStatus::kUnchanged, {}};
    case 2:
        return {PollStatus::kNotYet, {}};
    case 7:
        throw WbhostError(ExitCode::kPluginFailed, "the plug-in reported a failure (result 7)");
    default:
        throw WbhostError(ExitCode::kUnexpectedResult,
                          "the plug-in answered the unexpected result " + std::to_string(result));
    }
}

std::vector<std::string> NameListPoller::WaitForList(std::chrono::steady_clock::time_point deadline,
                                                     const StopSignal& stop,
                                                     bool forceRefresh) const
{
    // Only the first round can force a refresh; later rounds ask for the outcome without forcing
    // again.
    for (bool force = forceRefresh;; force = false) {
        PollResult polled = Poll(force);
        if (polled.status == PollStatus::kList) return std::move(polled.names);
        // Stop and deadline are checked after the poll, so at least one call is made even with a
        // deadline already past, and a list that has arrived wins over both.
        if (stop.Requested())
            throw WbhostError(ExitCode::kNoList, "stopped before the name list arrived");
        if (std::chrono::steady_clock::now() >= deadline) {
            throw WbhostError(ExitCode::kNoList, "no name list arrived before the timeout");
        }
        std::this_thread::sleep_for(kInterval);
    }
}

}  // namespace wbhost
