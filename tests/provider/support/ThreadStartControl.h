// Control over the threads this process starts, through an interposed
// pthread_create (the test program's definition wins over every library's).
// Threads started while held run their routine only once released; a failure
// armed on one thread makes that thread's next start fail with EAGAIN. Every
// function may be called from any thread.
#pragma once

namespace horlotest {

// The next pthread_create made by the calling thread fails.
void FailNextThreadStartOnThisThread();

// Threads started from now on wait before running until ReleaseThreadStarts.
void HoldThreadStarts();
void ReleaseThreadStarts();
// Waits (bounded) until n started threads are waiting; false on timeout.
bool WaitForHeldThreads(int n);

}  // namespace horlotest
