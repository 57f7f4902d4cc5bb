// Turns SIGINT, SIGTERM and SIGHUP into a flag that wbhost's loops read, so
// that it can release its reference and unload the plug-in, or remove an
// unfinished recording, before it exits.
// One instance at a time, made and read on the main thread; the previous
// handlers come back when it goes.
#pragma once

#include <csignal>

namespace wbhost {

class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    bool Requested() const;

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    struct sigaction previousHup_ {};
};

}  // namespace wbhost
