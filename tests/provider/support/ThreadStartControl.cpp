#include "ThreadStartControl.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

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
bool failNextAnyStart = false;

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
    // Decided when the thread is started, not when it first runs: a thread
    // started before the hold may run only after it began.
    bool held = false;
};

void* RunThread(void* raw)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    if (start->held) {
        std::unique_lock<std::mutex> lock(controlMutex);
        ++held;
        controlChanged.notify_all();
        controlChanged.wait(lock, [] { return !holding; });
        --held;
    }
    void* const result = start->routine(start->argument);
    std::lock_guard<std::mutex> lock(controlMutex);
    --start->creator->count;
    heldRunning -= start->held ? 1 : 0;
    controlChanged.notify_all();
    return result;
}

CreateFn RealCreate()
{
    static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

std::shared_ptr<Running> StartedHere()
{
    if (!startedHere) {
        startedHere = std::make_shared<Running>();
    }
    return startedHere;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*routine)(void*),
                                                                     void* argument)
{
    if (failNextStart) {
        failNextStart = false;
        return EAGAIN;
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        if (failNextAnyStart) {
            failNextAnyStart = false;
            return EAGAIN;
        }
    }
    std::unique_ptr<Start> start = std::make_unique<Start>(Start{routine, argument, StartedHere()});
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        ++start->creator->count;
        start->held = holding;
        heldRunning += start->held ? 1 : 0;
    }
    const int result = RealCreate()(thread, attr, &RunThread, start.get());
    if (result == 0) {
        static_cast<void>(start.release());  // RunThread owns it now
        std::lock_guard<std::mutex> lock(controlMutex);
        ++started;
        return 0;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    --start->creator->count;
    heldRunning -= start->held ? 1 : 0;
    return result;
}

namespace horlotest {

void FailNextThreadStartOnThisThread()
{
    failNextStart = true;
}

void FailNextThreadStart()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    failNextAnyStart = true;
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

}  // namespace horlotest
