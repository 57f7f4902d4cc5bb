// Control over the threads this process starts, through an interposed
// pthread_create (the test program's definition wins over every library's).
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

}  // namespace horlotest
