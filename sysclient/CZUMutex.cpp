#include "sysclient/CZUMutex.h"

#include <cstdlib>

CZUMutex::CZUMutex()
    : block_(std::make_unique<LockBlock>())
{
    static_cast<void>(pthread_mutex_init(&block_->mutex, nullptr));
}

CZUMutex::~CZUMutex()
{
    pthread_mutex_destroy(&block_->mutex);
}

void CZUMutex::Lock()
{
    static_cast<void>(pthread_mutex_lock(&block_->mutex));
    if (block_->locked != 0) std::abort();
    block_->owner = pthread_self();
    block_->locked = 1;
}

void CZUMutex::Unlock()
{
    block_->locked = 0;
    block_->owner = pthread_t();
    pthread_mutex_unlock(&block_->mutex);
}

// The earliest user priority: constructed before, and destroyed after, every
// static object without one (the registry of the plug-in among them).
// Its one possible throw, a failed allocation of a few bytes while the library loads,
// would leave no plug-in to run: the lock has to exist before any count changes.
CZUMutex ComRefCountLock __attribute__((init_priority(101)));  // NOLINT(cert-err58-cpp)
