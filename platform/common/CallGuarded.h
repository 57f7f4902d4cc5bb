// Keeps exceptions inside a function that must not let one escape (a C entry,
// a method called through an interface table): running out of memory answers
// onNoMemory, any other failure onOtherFailure. Each stand-in supplies its own
// values.
#pragma once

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

}  // namespace platform
