// The threads the plug-in starts (its refreshes), through the program's own
// pthread_create: a thread started on the plug-in's behalf (CodeMap::Behalf)
// is counted until its routine returns. Any thread may call.
#pragma once

namespace horlotest {

class PluginThreads {
public:
    // Bounded wait until no thread started for the plug-in runs its routine;
    // false on timeout. Started ones are counted before pthread_create
    // returns, so a refresh that a call launched is seen when the call is
    // over.
    static bool WaitIdle();
};

}  // namespace horlotest
