// Owner of one host string. Destruction hands a held string back to the host
// with HostFreeHandle; an empty holder makes no host call. Holders are neither
// copied nor assigned. Used on the host's calling thread only.
#pragma once

#include "hostapi/HostApi.h"

namespace wbdataconv {

class AutoHostStrHandle {
public:
    AutoHostStrHandle() noexcept = default;
    explicit AutoHostStrHandle(HostStrHandle handle) noexcept
        : handle_(handle)
    {
    }
    AutoHostStrHandle(const AutoHostStrHandle&) = delete;
    AutoHostStrHandle& operator=(const AutoHostStrHandle&) = delete;
    virtual ~AutoHostStrHandle();

    // Read the held handle, or let a host function store a new one into it.
    HostStrHandle& get() noexcept { return handle_; }

    // Gives the held handle up; the holder is empty afterwards.
    HostStrHandle release() noexcept;

private:
    HostStrHandle handle_ = nullptr;
};

}  // namespace wbdataconv
