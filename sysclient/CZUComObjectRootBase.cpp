#include "sysclient/CZUComObjectRootBase.h"

#include <cstdlib>

#include "sysclient/CZUMutex.h"

// The misuse checks read the count under the lock as well: an unlocked read
// would race with another thread's change.

int32_t CZUComObjectRootBase::InternalAddRef() noexcept
{
    CZUMutex::ScopedLock lock(ComRefCountLock);
    if (refCount_ == -1) std::abort();
    // Unsigned, so that no count can overflow a signed integer.
    refCount_ = static_cast<int32_t>(static_cast<uint32_t>(refCount_) + 1u);
    return refCount_;
}

int32_t CZUComObjectRootBase::InternalRelease() noexcept
{
    CZUMutex::ScopedLock lock(ComRefCountLock);
    if (refCount_ < 1) std::abort();
    --refCount_;
    return refCount_;
}
