/*
 * Stands in front of the C library's pthread_create and forwards every call to it. Threads whose
 * function lies in Boost.Thread's library run through WatchedThread, which notes their end; others
 * pass unchanged. WaitForRefreshThreads first sleeps until running is zero, then polls the kernel
 * until the listed threads are gone. The counters and the list change only under the mutex.
 */
#include "bench/RefreshThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

typedef void* (*ThreadFunction)(void*);
typedef int (*PthreadCreate)(pthread_t*, const pthread_attr_t*, ThreadFunction, void*);

struct Watch {
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<unsigned> running{0};
    std::atomic<unsigned> started{0};
    // Threads whose function has returned but which may still be exiting.
    std::vector<pid_t> leaving;
};

Watch& TheWatch()
{
    // Built on first use, as a thread may be started before this file's globals would be ready.
    static Watch watch;
    return watch;
}

struct Start {
    ThreadFunction function;
    void* argument;
};

void* WatchedThread(void* start)
{
    const std::unique_ptr<Start> owned(static_cast<Start*>(start));
    void* result = owned->function(owned->argument);
    Watch& watch = TheWatch();
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        // Listed and uncounted under one lock, so a waiter that sees running at zero also finds
        // this thread in leaving.
        watch.leaving.push_back(static_cast<pid_t>(syscall(SYS_gettid)));
        --watch.running;
    }
    watch.ended.notify_all();
    return result;
}

bool StartedByBoostThread(ThreadFunction function)
{
    Dl_info info;
    // dladdr names the loaded object that holds the function, so Boost.Thread must be a shared
    // library for its threads to be noticed.
    return dladdr(reinterpret_cast<void*>(function), &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libboost_thread") != nullptr;
}

PthreadCreate RealPthreadCreate()
{
    // RTLD_NEXT skips this definition; a plain lookup could find it again and recurse.
    static const PthreadCreate real =
        reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (real == nullptr) {
        std::fprintf(stderr, "no pthread_create to forward to\n");
        std::abort();
    }
    return real;
}

}  // namespace

namespace benchthreads {

void WaitForRefreshThreads()
{
    Watch& watch = TheWatch();
    std::vector<pid_t> leaving;
    {
        std::unique_lock<std::mutex> lock(watch.mutex);
        watch.ended.wait(lock, [&watch] { return watch.running.load() == 0; });
        leaving.swap(watch.leaving);
    }
    // A detached thread still frees its stack and thread data after its
    // function returns; that must not overlap the next timed call.
    const pid_t process = getpid();
    for (const pid_t thread : leaving) {
        // Signal 0 delivers nothing; the call only succeeds while the thread still exists.
        while (syscall(SYS_tgkill, process, thread, 0) == 0) {
            sched_yield();
        }
    }
}

unsigned RefreshThreadsStarted()
{
    return TheWatch().started.load();
}

}  // namespace benchthreads

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, ThreadFunction function, void* argument)
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
{
    if (!StartedByBoostThread(function)) {
        return RealPthreadCreate()(thread, attributes, function, argument);
    }
    auto start = std::make_unique<Start>(Start{function, argument});
    Watch& watch = TheWatch();
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        // Counted before the thread exists: it could otherwise end first and take running below
        // zero, which wraps to a huge value.
        ++watch.running;
        ++watch.started;
    }
    const int status = RealPthreadCreate()(thread, attributes, WatchedThread, start.get());
    if (status != 0) {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        --watch.running;
        --watch.started;
        return status;
    }
    static_cast<void>(start.release());  // the watched thread owns it now
    return 0;
}
