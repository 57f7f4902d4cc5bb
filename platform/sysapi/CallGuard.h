// Keeps exceptions inside the functions the plug-in or a test calls: running
// out of memory becomes the out-of-memory status (or the given value), any
// other failure the unexpected-failure status (or the given value).
#pragma once

#include <cstdint>
#include <new>

#include "sysclient/framework/SysApi.h"

namespace zusim {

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
    return CallGuarded<int32_t>(zusys::kOutOfMemory, zusys::kUnexpected, body);
}

}  // namespace zusim
