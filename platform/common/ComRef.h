// Owner of one counted reference to a COM-style interface, for the stand-ins.
// Adopt takes over a reference already held; Share takes a further one;
// Detach hands the reference to a receiver; receive gives the slot of an
// out-parameter. Move-only, so that every AddRef is one a caller asked for.
// Not synchronised: one thread at a time uses an owner.
#pragma once

#include <cstdint>
#include <utility>

namespace platform {

template <class T>
class ComRef {
public:
    ComRef() noexcept = default;
    ComRef(ComRef&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr))
    {
    }
    ComRef& operator=(ComRef&& other) noexcept
    {
        ComRef(std::move(other)).swap(*this);
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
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

    T* Detach() noexcept { return std::exchange(ptr_, nullptr); }
    // Releases what is held and returns the slot for an out-parameter.
    T** receive() noexcept
    {
        reset();
        return &ptr_;
    }
    // Clears the pointer before the Release, so that nothing reaches a
    // released object through the owner.
    void reset() noexcept
    {
        if (T* ptr = std::exchange(ptr_, nullptr)) ptr->Release();
    }
    void swap(ComRef& other) noexcept { std::swap(ptr_, other.ptr_); }

private:
    T* ptr_ = nullptr;
};

// The interface iid of from, as an owned reference; null when from is null or
// does not answer it. A reference handed out with a failing status is released.
template <class T, class From, class Iid>
ComRef<T> QueryInterfaceRef(From* from, const Iid& iid)
{
    if (from == nullptr) return ComRef<T>();
    void* answer = nullptr;
    const int32_t status = from->QueryInterface(&iid, &answer);
    ComRef<T> ref = ComRef<T>::Adopt(static_cast<T*>(answer));
    if (status < 0) ref.reset();
    return ref;
}

}  // namespace platform
