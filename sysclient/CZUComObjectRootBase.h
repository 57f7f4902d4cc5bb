// The reference count of a COM-style object.
//
// Every change of every count goes through ComRefCountLock, which is held
// only around the change itself. A count of -1 on AddRef, or below 1 on
// Release, is a misuse that ends the process (abort).
#pragma once

#include <cstdint>

class CZUComObjectRootBase {
public:
    CZUComObjectRootBase() noexcept = default;
    CZUComObjectRootBase(const CZUComObjectRootBase&) = delete;
    CZUComObjectRootBase& operator=(const CZUComObjectRootBase&) = delete;

    // Both return the new count.
    int32_t InternalAddRef() noexcept;
    int32_t InternalRelease() noexcept;

protected:
    int32_t refCount_ = 0;  // guarded by ComRefCountLock
};
