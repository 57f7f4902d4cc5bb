// Keeps exceptions inside the C functions of the runtime: running out of
// memory becomes WBHOST_STATUS_NO_MEMORY (or the given fallback where a
// function has no status), anything else the fallback.
#pragma once

#include <new>

#include "platform/host/HostControl.h"

namespace wbhost {

template <typename Result, typename Body>
Result CallGuarded(Result onNoMemory, Result onOtherFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onNoMemory;
    } catch (...) {
        return onOtherFailure;
    }
}

template <typename Body>
int32_t StatusGuarded(Body&& body) noexcept {
    return CallGuarded<int32_t>(WBHOST_STATUS_NO_MEMORY, WBHOST_STATUS_INTERNAL, body);
}

}  // namespace wbhost
