/*
 * Replaces the program's nothrow operator new with one that returns null while a NothrowNewFailure
 * lives; both sides share one flag, so scopes must not be nested.
 */
#include "tests/sysclient/fake/FailingNothrowNew.h"

#include <atomic>
#include <new>

namespace fake {

namespace {
std::atomic<bool> failing{false};
}

NothrowNewFailure::NothrowNewFailure()
{
    failing = true;
}
NothrowNewFailure::~NothrowNewFailure()
{
    failing = false;
}

}  // namespace fake

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (fake::failing) return nullptr;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
