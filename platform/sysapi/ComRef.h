// Owner of one counted reference to a COM-style interface, inside the library.
// Adopt takes over a reference already held; Share takes a further one;
// Detach hands the reference to a receiver. Not synchronised.
#pragma once

#include <utility>

namespace zusim {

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
    void reset() noexcept
    {
        if (T* ptr = std::exchange(ptr_, nullptr)) ptr->Release();
    }
    void swap(ComRef& other) noexcept { std::swap(ptr_, other.ptr_); }

private:
    T* ptr_ = nullptr;
};

}  // namespace zusim
