/*
 * Puts a one-time function in front of the host's handle allocation: a test stores it in pending,
 * and the next allocation takes it out, runs it and then calls the host's own function.
 */
#include "HostAllocationHook.h"

#include <dlfcn.h>

#include <cstddef>
#include <mutex>
#include <utility>

#include "hostapi/HostApi.h"

namespace horlotest {
namespace {

typedef void** (*AllocateFn)(std::size_t);

std::mutex hookMutex;
std::function<void()> pending;
bool ran = false;

// Runs without the lock, so that what runs may take its time.
void RunPending()
{
    std::function<void()> inside;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        // Taking the function out under the lock lets only one of several allocating threads run
        // it, and an allocation made inside it finds nothing pending.
        inside.swap(pending);
    }
    if (!inside) return;
    inside();
    std::lock_guard<std::mutex> lock(hookMutex);
    ran = true;
}

}  // namespace

void RunInsideNextHostAllocation(std::function<void()> inside)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    pending = std::move(inside);
    ran = false;
}

bool RanInsideHostAllocation()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    return ran;
}

}  // namespace horlotest

extern "C" void** HostAllocZeroedHandle(std::size_t size)
{
    static const auto host =
        reinterpret_cast<horlotest::AllocateFn>(dlsym(RTLD_NEXT, "HostAllocZeroedHandle"));
    horlotest::RunPending();
    return host(size);
}
