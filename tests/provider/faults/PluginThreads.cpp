/*
 * Counts the threads started for the plug-in by standing in front of the C library's
 * pthread_create. The exported function passes other callers straight on; for the plug-in,
 * CreateCounted raises running and starts RunCounted, which calls the real routine and lowers the
 * count when it returns. WaitIdle sleeps on the same mutex and condition until the count is zero.
 */
#include "PluginThreads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "AllocationFaults.h"
#include "CodeMap.h"

namespace horlotest {
namespace {

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

constexpr auto kFailsafe = std::chrono::seconds(30);

std::mutex mutex;
std::condition_variable changed;
int running = 0;

// Lives on the heap because the new thread may read it after CreateCounted has returned.
struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* RunCounted(void* raw)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // Marked before the routine starts, so that all of the routine runs as a plug-in thread.
    AllocationFaults::MarkPluginThread();
    void* const result = start->routine(start->argument);
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_all();
    return result;
}

CreateFn RealCreate()
{
    // RTLD_NEXT looks past this program's own pthread_create; finding that one again would
    // recurse.
    static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

int CreateCounted(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                  void* argument)
{
    std::unique_ptr<Start> start(new (std::nothrow) Start{routine, argument});
    if (!start) return EAGAIN;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the thread exists: it could finish before RealCreate returns, and
        // WaitIdle could miss a thread counted later.
        ++running;
    }
    const int result = RealCreate()(thread, attr, &RunCounted, start.get());
    if (result == 0) {
        // Ownership passes only on success; after a failure the unique_ptr still frees the record.
        static_cast<void>(start.release());  // the new thread owns it now
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    changed.notify_all();
    return result;
}

}  // namespace

bool PluginThreads::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kFailsafe, [] { return running == 0; });
}

}  // namespace horlotest

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*routine)(void*),
                                                                     void* argument)
{
    using horlotest::CodeMap;
    // The return address names the code that called pthread_create, so it has to be taken in this
    // function and not in a helper.
    if (CodeMap::Behalf(__builtin_return_address(0)) != horlotest::Module::Plugin)
        return horlotest::RealCreate()(thread, attr, routine, argument);
    return horlotest::CreateCounted(thread, attr, routine, argument);
}
