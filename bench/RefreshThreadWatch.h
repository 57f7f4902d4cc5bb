// Lets a benchmark wait, blocked rather than spinning, until every refresh
// thread of the plug-in has ended, and count the refreshes started. An interposer of pthread_create
// in the benchmark binary follows every thread that Boost.Thread starts (the plug-in starts each
// refresh so); the benchmark itself must not leave one running.
#pragma once

namespace benchthreads {

// Returns once every thread started through Boost.Thread has returned from
// its thread function, which is after the refresh it ran has ended, and has
// exited.
void WaitForRefreshThreads();
// How many threads Boost.Thread has started so far.
unsigned RefreshThreadsStarted();

}  // namespace benchthreads
