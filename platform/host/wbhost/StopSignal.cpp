#include "platform/host/wbhost/StopSignal.h"

#include <unistd.h>

#include <atomic>

#include "platform/host/record/AbortCleanup.h"

namespace wbhost {
namespace {

std::atomic<int> stopSignal{0};  // the first stop signal that arrived, or 0
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Handle(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

extern "C" void OnStopSignal(int signal)
{
    int none = 0;
    if (stopSignal.compare_exchange_strong(none, signal)) alarm(StopSignal::kGraceSeconds);
}

// The grace period is over: remove an unfinished recording's temporary file
// and end as the stop signal would have ended wbhost,
// or with the shell's code for it where this thread blocks the signal. An
// alarm sent from outside ends wbhost too.
extern "C" void OnGraceOver(int alarmSignal)
{
    RemoveFileOnAbort();
    const int stop = stopSignal.load();
    const int signal = stop != 0 ? stop : alarmSignal;
    Handle(signal, SIG_DFL, nullptr);
    static_cast<void>(raise(signal));
    _exit(128 + signal);
}

}  // namespace

StopSignal::StopSignal()
{
    stopSignal.store(0);
    Handle(SIGALRM, OnGraceOver, &previousAlarm_);
    Handle(SIGINT, OnStopSignal, &previousInt_);
    Handle(SIGTERM, OnStopSignal, &previousTerm_);
    Handle(SIGHUP, OnStopSignal, &previousHup_);
}

StopSignal::~StopSignal()
{
    sigaction(SIGHUP, &previousHup_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    alarm(0);
    sigaction(SIGALRM, &previousAlarm_, nullptr);
}

bool StopSignal::Requested() const
{
    return stopSignal.load() != 0;
}

}  // namespace wbhost
