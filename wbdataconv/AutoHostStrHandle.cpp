/*
 * Ends ownership of a host string, by freeing it or handing it over.
 */
#include "wbdataconv/AutoHostStrHandle.h"

namespace wbdataconv {

AutoHostStrHandle::~AutoHostStrHandle()
{
    if (handle_ != nullptr) {
        HostFreeHandle(handle_);
    }
}

HostStrHandle AutoHostStrHandle::release() noexcept
{
    HostStrHandle held = handle_;
    // Otherwise the destructor would free the caller's handle.
    handle_ = nullptr;
    return held;
}

}  // namespace wbdataconv
