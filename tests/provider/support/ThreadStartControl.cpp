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

thread_local bool failNextStart = false;

std::mutex gateMutex;
std::condition_variable gateChanged;
bool holding = false;
int held = 0;

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* RunWhenReleased(void* raw)
{
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        ++held;
        gateChanged.notify_all();
        gateChanged.wait(lock, [] { return !holding; });
        --held;
    }
    return start->routine(start->argument);
}

CreateFn RealCreate()
{
    static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

bool Holding()
{
    std::lock_guard<std::mutex> lock(gateMutex);
    return holding;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                              void* argument)
{
    if (failNextStart) {
        failNextStart = false;
        return EAGAIN;
    }
    if (!Holding()) {
        return RealCreate()(thread, attr, routine, argument);
    }
    std::unique_ptr<Start> start = std::make_unique<Start>(Start{routine, argument});
    const int result = RealCreate()(thread, attr, &RunWhenReleased, start.get());
    if (result == 0) {
        start.release();
    }
    return result;
}

namespace horlotest {

void FailNextThreadStartOnThisThread()
{
    failNextStart = true;
}

void HoldThreadStarts()
{
    std::lock_guard<std::mutex> lock(gateMutex);
    holding = true;
}

void ReleaseThreadStarts()
{
    std::lock_guard<std::mutex> lock(gateMutex);
    holding = false;
    gateChanged.notify_all();
}

bool WaitForHeldThreads(int n)
{
    std::unique_lock<std::mutex> lock(gateMutex);
    return gateChanged.wait_for(lock, std::chrono::seconds(30), [n] { return held >= n; });
}

}  // namespace horlotest
