// Turns SIGINT, SIGTERM and SIGHUP into a flag that wbhost's waits read, so
// that it can release its reference and unload the plug-in, or remove an
// unfinished recording, before it exits. When that has not happened
// kGraceSeconds after the signal, because a plug-in call, an unload, a library
// call or an inventory read does not return, wbhost removes the file given to
// RemoveIfStuck, if any, and ends by the signal's own default action. One
// instance at a time, made and read on the main thread (the handlers run on
// any thread); the previous handlers come back, and a pending grace period is
// cancelled, when it goes.
#pragma once

#include <csignal>

namespace wbhost {

class StopSignal {
public:
    static constexpr unsigned kGraceSeconds = 1;

    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    bool Requested() const;

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    struct sigaction previousHup_ {};
    struct sigaction previousAlarm_ {};
};

}  // namespace wbhost
