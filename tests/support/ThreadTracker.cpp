#include "ThreadTracker.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "CodeMap.h"

namespace {

using horlotest::CodeMap;
using horlotest::Module;

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

constexpr auto kFailsafe = std::chrono::seconds(60);

// Never destroyed: a thread the plug-in detached may still leave RunThread
// while the process exits, after the static destructors have run.
template <typename T>
union Immortal {
    Immortal()
        : value()
    {
    }
    // = default would be deleted here, as the member's destructor is not trivial.
    ~Immortal() {}  // NOLINT(modernize-use-equals-default)
    T value;
};

std::mutex controlMutex;  // its destructor does nothing
Immortal<std::condition_variable> immortalControlChanged;
std::condition_variable& controlChanged = immortalControlChanged.value;
bool holding = false;
int held = 0;         // waiting now
int heldRunning = 0;  // started while holding, and not yet returned from their routine
int started = 0;
std::atomic<bool> failNextAnyStart{false};
int pluginRunning = 0;
int pluginStarted = 0;
// Threads started for the plug-in whose routine has returned, but which may
// still be exiting.
Immortal<std::vector<pid_t>> immortalPluginLeaving;
std::vector<pid_t>& pluginLeaving = immortalPluginLeaving.value;

// Threads started by one thread and still running their routine.
struct Running {
    int count = 0;
};

thread_local bool failNextStart = false;
thread_local std::shared_ptr<Running> startedHere;

struct Start {
    void* (*routine)(void*);
    void* argument;
    std::shared_ptr<Running> creator;
    Module behalf;
    // Decided when the thread is started, not when it first runs: a thread
    // started before the hold may run only after it began.
    bool held = false;
};

void Ended(const Start& start)
{
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        --start.creator->count;
        heldRunning -= start.held ? 1 : 0;
        if (start.behalf == Module::Plugin) {
            --pluginRunning;
            pluginLeaving.push_back(static_cast<pid_t>(syscall(SYS_gettid)));
        }
    }
    // Outside the lock, so that a waiter woken here does not sleep again on
    // it: the benchmark times the call right after WaitGone, and an extra
    // sleep and wake-up there costs its first call as much as the call itself.
    // The variable is never destroyed, so notifying after unlocking is safe.
    controlChanged.notify_all();
}

void* RunThread(void* raw)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    CodeMap::MarkThreadStartedFor(start->behalf);
    if (start->held) {
        std::unique_lock<std::mutex> lock(controlMutex);
        ++held;
        controlChanged.notify_all();
        controlChanged.wait(lock, [] { return !holding; });
        --held;
    }
    void* const result = start->routine(start->argument);
    Ended(*start);
    return result;
}

CreateFn RealCreate()
{
    static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (real == nullptr) {
        std::fprintf(stderr, "no pthread_create to forward to\n");
        std::abort();
    }
    return real;
}

std::shared_ptr<Running> StartedHere()
{
    if (!startedHere) {
        startedHere = std::make_shared<Running>();
    }
    return startedHere;
}

bool FailsNow()
{
    if (failNextStart) {
        failNextStart = false;
        return true;
    }
    return failNextAnyStart.exchange(false);
}

// Counts a thread about to start (and decides whether it is held), or, by
// -1, one that did not start. The only lock a start takes: the thread may
// already be ending, and a second lock after it began would make the
// starting thread wait for it.
void Counted(Start& start, int change)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    if (change > 0) start.held = holding;
    start.creator->count += change;
    heldRunning += start.held ? change : 0;
    started += change;
    if (start.behalf != Module::Plugin) return;
    pluginRunning += change;
    pluginStarted += change;
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*routine)(void*),
                                                                     void* argument)
{
    if (FailsNow()) return EAGAIN;
    const Module behalf = CodeMap::Behalf(__builtin_return_address(0));
    auto start = std::make_unique<Start>(Start{routine, argument, StartedHere(), behalf});
    Counted(*start, 1);
    const int result = RealCreate()(thread, attr, &RunThread, start.get());
    if (result != 0) {
        Counted(*start, -1);
        return result;
    }
    static_cast<void>(start.release());  // RunThread owns it now
    return 0;
}

namespace horlotest {

void FailNextThreadStartOnThisThread()
{
    failNextStart = true;
}

void FailNextThreadStart()
{
    failNextAnyStart.store(true);
}

void HoldThreadStarts()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    holding = true;
}

void ReleaseThreadStarts()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    holding = false;
    controlChanged.notify_all();
}

bool WaitForHeldThreads(int n)
{
    std::unique_lock<std::mutex> lock(controlMutex);
    return controlChanged.wait_for(lock, kFailsafe, [n] { return held >= n; });
}

bool WaitForHeldThreadsToEnd()
{
    std::unique_lock<std::mutex> lock(controlMutex);
    return controlChanged.wait_for(lock, kFailsafe, [] { return heldRunning == 0; });
}

int ThreadsStarted()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    return started;
}

bool WaitForThreadsStartedHere()
{
    const std::shared_ptr<Running> mine = StartedHere();
    std::unique_lock<std::mutex> lock(controlMutex);
    return controlChanged.wait_for(lock, kFailsafe, [&mine] { return mine->count == 0; });
}

bool PluginThreads::WaitIdle()
{
    std::unique_lock<std::mutex> lock(controlMutex);
    return controlChanged.wait_for(lock, kFailsafe, [] { return pluginRunning == 0; });
}

void PluginThreads::WaitGone()
{
    std::vector<pid_t> leaving;
    {
        std::unique_lock<std::mutex> lock(controlMutex);
        controlChanged.wait(lock, [] { return pluginRunning == 0; });
        leaving.swap(pluginLeaving);
    }
    // A detached thread still frees its stack and thread data after its
    // routine returns.
    const pid_t process = getpid();
    for (const pid_t thread : leaving) {
        while (syscall(SYS_tgkill, process, thread, 0) == 0) {
            sched_yield();
        }
    }
}

unsigned PluginThreads::Started()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    return static_cast<unsigned>(pluginStarted);
}

}  // namespace horlotest
