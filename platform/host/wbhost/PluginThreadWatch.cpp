/*
 * Replaces pthread_create for the process and keeps one count of running start routines. A
 * creation while the calling thread's flag is set travels in a heap-allocated Start to RunCounted,
 * whose RoutineEnd takes back what pthread_create added to the count. Other creations are
 * forwarded unchanged; as the flag is per thread, that includes threads that a counted thread
 * creates outside a scope of its own.
 */
#include "platform/host/wbhost/PluginThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace wbhost {
namespace {

using StartRoutine = void* (*)(void*);
using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, StartRoutine, void*);

thread_local bool insidePluginCall = false;
std::atomic<int> runningRoutines{0};  // trivially destroyed: detached threads may outlive main

struct Start {
    StartRoutine routine;
    void* argument;
};

// Counts the routine's end however it ends: a return, or pthread_exit, whose
// unwinding runs this destructor.
struct RoutineEnd {
    RoutineEnd() = default;
    RoutineEnd(const RoutineEnd&) = delete;
    RoutineEnd& operator=(const RoutineEnd&) = delete;
    ~RoutineEnd() { runningRoutines.fetch_sub(1); }
};

void* RunCounted(void* raw)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    const RoutineEnd end;
    return start->routine(start->argument);
}

CreateFn NextCreate()
{
    // RTLD_NEXT skips this executable's own definition; an ordinary lookup would find it again and
    // recurse without end.
    static const CreateFn next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) {
        static_cast<void>(std::fputs("wbhost: no pthread_create to forward to\n", stderr));
        std::abort();
    }
    return next;
}

}  // namespace

PluginCallScope::PluginCallScope()
    : outer_(insidePluginCall)
{
    insidePluginCall = true;
}

PluginCallScope::~PluginCallScope()
{
    // Restoring the outer value, not false, keeps an enclosing scope in force after a nested one
    // ends.
    insidePluginCall = outer_;
}

bool PluginThreadsRunning()
{
    return runningRoutines.load() != 0;
}

}  // namespace wbhost

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, wbhost::StartRoutine routine,
    void* argument)
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
{
    if (!wbhost::insidePluginCall)
        return wbhost::NextCreate()(thread, attributes, routine, argument);
    std::unique_ptr<wbhost::Start> start(new (std::nothrow) wbhost::Start{routine, argument});
    if (!start) return EAGAIN;
    // Counted before the thread exists, or a reader could see 0 while the routine already runs.
    wbhost::runningRoutines.fetch_add(1);
    const int status = wbhost::NextCreate()(thread, attributes, &wbhost::RunCounted, start.get());
    if (status != 0) {
        // No thread started, so no RoutineEnd will undo the count; start still owns the block and
        // frees it.
        wbhost::runningRoutines.fetch_sub(1);
        return status;
    }
    static_cast<void>(start.release());  // RunCounted owns it now
    return 0;
}
