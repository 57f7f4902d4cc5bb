// A non-recursive process lock over a POSIX mutex, and ComRefCountLock, the
// one lock of every COM-style reference count in the process.
//
// Lock blocks until the mutex is free; a thread must not take a CZUMutex it
// already holds (that deadlocks). Finding the block marked held right after
// acquiring the mutex means the lock state is corrupt, and ends the process.
// Hold a CZUMutex through CZUMutex::ScopedLock.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

struct LockBlock {
    int32_t locked;   // 1 while held
    pthread_t owner;  // the holder, 0 when free
    pthread_mutex_t mutex;
};

class CZUMutex {
public:
    CZUMutex();
    CZUMutex(const CZUMutex&) = delete;
    CZUMutex& operator=(const CZUMutex&) = delete;
    virtual ~CZUMutex();

    void Lock();
    void Unlock();

    class ScopedLock {
    public:
        explicit ScopedLock(CZUMutex& mutex)
            : mutex_(mutex)
        {
            mutex_.Lock();
        }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        ~ScopedLock() { mutex_.Unlock(); }

    private:
        CZUMutex& mutex_;
    };

private:
    std::unique_ptr<LockBlock> block_;
};

// Lives from before the first and until after the last other static object of
// the binary, so that objects released during static destruction still find
// it.
extern CZUMutex ComRefCountLock;
