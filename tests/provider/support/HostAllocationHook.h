// A test's own work inside the host's allocation of a handle, through an
// interposed HostAllocZeroedHandle: the test program's definition wins over
// the stand-in host's, for the plug-in as well, when the program exports it.
// Any thread may call.
#pragma once

#include <functional>

namespace horlotest {

// The next HostAllocZeroedHandle, on any thread, runs inside first and then
// allocates as the host does.
void RunInsideNextHostAllocation(std::function<void()> inside);
// Whether the function last given has run.
bool RanInsideHostAllocation();

}  // namespace horlotest
