/*
 * One process-wide flag links the signal handler, which sets it, to Requested, which reads it; the
 * constructor installs the handler for three signals and keeps the earlier actions for the
 * destructor to put back.
 */
#include "platform/host/StopSignal.h"

#include <atomic>

namespace wbhost {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int)
{
    stopRequested.store(true);
}

}  // namespace

StopSignal::StopSignal()
{
    // Cleared before the handlers go in, so that a signal arriving during construction is not
    // lost.
    stopRequested.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGHUP, &action, &previousHup_);
}

StopSignal::~StopSignal()
{
    sigaction(SIGHUP, &previousHup_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
}

bool StopSignal::Requested() const
{
    return stopRequested.load();
}

}  // namespace wbhost
