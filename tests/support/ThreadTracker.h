// The threads this process starts, through the program's own pthread_create
// (the program's definition wins over every library's): starts can be held
// or made to fail, and each thread is followed until its routine returns,
// counted for the thread that started it, and for the plug-in when it was
// started on the plug-in's behalf (CodeMap::Behalf; no thread is before
// CodeMap::Build). Link test_support_threads into the programs that want it.
// Every function may be called from any thread.
#pragma once

namespace horlotest {

// The next pthread_create made by the calling thread fails with EAGAIN.
void FailNextThreadStartOnThisThread();
// The next pthread_create made by any thread fails with EAGAIN.
void FailNextThreadStart();

// Threads started from now on wait before running until ReleaseThreadStarts.
void HoldThreadStarts();
void ReleaseThreadStarts();
// Bounded wait until n threads are held; false on timeout.
bool WaitForHeldThreads(int n);
// Bounded wait until every thread started while starts were held has
// returned from its routine, whoever started it; false on timeout.
bool WaitForHeldThreadsToEnd();

// Threads this process has started so far, on any thread. A thread is
// counted before its pthread_create returns.
int ThreadsStarted();

// Bounded wait until every thread that the calling thread started has
// returned from its routine; false on timeout. A refresh that a host call
// launched has then finished completely.
bool WaitForThreadsStartedHere();

// The threads started on the plug-in's behalf (its refreshes), each counted
// before its pthread_create returns, so that a refresh that a call launched
// is seen when the call is over.
class PluginThreads {
public:
    // Bounded wait until none of them runs its routine; false on timeout.
    static bool WaitIdle();
    // Waits, unbounded, until none runs its routine and each that ended has
    // also exited (freed its stack and thread data).
    static void WaitGone();
    // How many have been started so far.
    static unsigned Started();
};

}  // namespace horlotest
