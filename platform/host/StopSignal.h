// Turns SIGINT and SIGTERM into a flag that wbhost's polling loop reads, so
// that it can release its reference and unload the plug-in before it exits.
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
};

}  // namespace wbhost
