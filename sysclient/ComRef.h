// Owner of one counted reference to a COM-style interface.
//
// Adopt takes over a reference the caller already holds (an out-parameter of
// the library); Share takes a further one. Copies AddRef, destruction and
// reset Release, each exactly once; reset clears the pointer before the
// Release so that nothing can reach a released object through the owner.
// An owner is not synchronised: one thread at a time uses it.
#pragma once

#include <utility>

#include "sysapi/SysApi.h"

namespace sysclient {

template <class T>
class ComRef {
public:
    ComRef() noexcept = default;
    ComRef(const ComRef& other) noexcept
        : ptr_(other.ptr_)
    {
        if (ptr_ != nullptr) ptr_->AddRef();
    }
    ComRef(ComRef&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr))
    {
    }
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComRef() { reset(); }

    static ComRef Adopt(T* ptr) noexcept
    {
        ComRef ref;
        ref.ptr_ = ptr;
        return ref;
    }
    static ComRef Share(T* ptr) noexcept
    {
        if (ptr != nullptr) ptr->AddRef();
        return Adopt(ptr);
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    void reset() noexcept
    {
        T* ptr = std::exchange(ptr_, nullptr);
        if (ptr != nullptr) ptr->Release();
    }
    // Releases what is held and returns the slot for an out-parameter.
    T** receive() noexcept
    {
        reset();
        return &ptr_;
    }

private:
    T* ptr_ = nullptr;
};

// The interface iid of from, as an owned reference; null when from is null
// or does not answer it. A reference handed out with a failing status is
// released.
template <class T>
ComRef<T> QueryInterfaceRef(IUnknown* from, const ZuIid& iid)
{
    if (from == nullptr) return ComRef<T>();
    void* answer = nullptr;
    const int32_t status = from->QueryInterface(&iid, &answer);
    ComRef<T> ref = ComRef<T>::Adopt(static_cast<T*>(answer));
    if (status < 0) ref.reset();
    return ref;
}

}  // namespace sysclient
