// Keeps exceptions inside a function that must not let one escape (a C entry,
// a method called through an interface table): running out of memory answers
// onNoMemory, any other failure onOtherFailure. Each stand-in supplies its own
// values; StatusGuard is the form for the status a stand-in's C functions and
// interface methods answer.
#pragma once

#include <cstdint>
#include <new>

namespace platform {

template <typename Result, typename Body>
Result CallGuarded(Result onNoMemory, Result onOtherFailure, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onNoMemory;
    } catch (...) {
        return onOtherFailure;
    }
}

// A stand-in's status for a failure kept inside one of its functions, called
// as guard(body).
template <int32_t NoMemory, int32_t OtherFailure>
struct StatusGuard {
    template <typename Body>
    int32_t operator()(Body&& body) const noexcept
    {
        return CallGuarded<int32_t>(NoMemory, OtherFailure, body);
    }
};

}  // namespace platform
