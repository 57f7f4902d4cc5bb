/*
 * Polls the plug-in by calling its name function and turning the result code into a status or an
 * exception. The waiting loop repeats that call, keeps the last list handed out, and uses the
 * state of the plug-in's threads to decide whether an empty list is final. A stop request or the
 * timeout ends the wait by exception.
 */
#include "platform/host/wbhost/NameListPoller.h"

#include <unistd.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/host/wbhost/PluginThreadWatch.h"
#include "platform/host/wbhost/ResultArray.h"
#include "platform/host/wbhost/WaitStatusLine.h"
#include "platform/host/base/WbhostError.h"
#include "provider/WbProvider.h"

namespace wbhost {
namespace {

// Blames the discovery only while plug-in threads still run; the wait is shown in seconds, so 1500
// ms reads "1.5 s".
WbhostError TimedOut(const ListWait& wait)
{
    if (!PluginThreadsRunning())
        return {ExitCode::kNoList, "no name list arrived before the timeout"};
    std::ostringstream text;
    text << "the discovery of " << wait.target << " was still running after "
         << std::chrono::duration<double>(wait.timeout).count() << " s (--timeout)";
    return {ExitCode::kNoList, text.str()};
}

}  // namespace

PollResult NameListPoller::Poll(bool forceRefresh) const
{
    // Sampled before the call, since a thread that ends during it may finish too late for this
    // answer, which would then wrongly pass as settled.
    const bool settled = !PluginThreadsRunning();
    HostArrayHandle handed = nullptr;
    int32_t result = 0;
    {
        const PluginCallScope inside;
        result = getNames_(appRef_, nullptr, nullptr, &handed, nullptr, forceRefresh ? 1 : 0);
    }
    // Takes the array before the result is examined, so the throwing branches release it too.
    const ResultArray array(handed);
    switch (result) {
    case HORLO_WBPROVIDER_NEW_LIST:
        if (array.empty())
            throw WbhostError(ExitCode::kUnexpectedResult, "result 0 came without an array");
        return {PollStatus::kList, array.Names(), settled};
    case HORLO_WBPROVIDER_UNCHANGED:
        return {PollStatus::kUnchanged, {}, settled};
    case HORLO_WBPROVIDER_REFRESH_REQUESTED:
        return {PollStatus::kNotYet, {}, settled};
    case HORLO_WBPROVIDER_FAILED:
        throw WbhostError(ExitCode::kPluginFailed, "the plug-in reported a failure (result 7)");
    default:
        throw WbhostError(ExitCode::kUnexpectedResult,
                          "the plug-in answered the unexpected result " + std::to_string(result));
    }
}

FirstList NameListPoller::WaitForList(const ListWait& wait, const StopSignal& stop) const
{
    const auto start = std::chrono::steady_clock::now();
    WaitStatusLine status(std::cerr, isatty(STDERR_FILENO) == 1, wait.target);
    std::optional<std::vector<std::string>> held;  // the last list handed out
    // Only the first poll can force a refresh; the later ones just ask for its outcome.
    for (bool force = wait.forceRefresh;; force = false) {
        PollResult polled = Poll(force);
        if (polled.status == PollStatus::kList) held = std::move(polled.names);
        // An unchanged answer counts only if a list is held, as there would be nothing to return
        // otherwise.
        const bool answered = polled.status != PollStatus::kNotYet && held;
        // With discovered set, an empty list from an unsettled poll is held and polling goes on; a
        // later unchanged answer that is settled then returns that same empty list as final.
        if (answered && (!wait.discovered || polled.settled || !held->empty())) {
            status.Clear();
            // Worked out before the names are moved from held.
            const bool interim = !polled.settled && held->empty();
            return {std::move(*held), interim};
        }
        if (stop.Requested())
            throw WbhostError(ExitCode::kNoList, "stopped before the name list arrived");
        const auto waited = std::chrono::steady_clock::now() - start;
        // Tested after the poll, so even a zero timeout asks once and a list from the last poll
        // still wins.
        if (waited >= wait.timeout) throw TimedOut(wait);
        status.Update(waited);
        std::this_thread::sleep_for(kInterval);
    }
}

}  // namespace wbhost
