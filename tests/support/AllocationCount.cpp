// The malloc family of the program, counting each call on its thread and
// passing it to the C library's own entry points; operator new comes to
// malloc through the C++ library.
#include "AllocationCount.h"

#include <cstddef>

extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): glibc's names
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
}

namespace {

// Initial-exec TLS of the executable: reading it allocates nothing.
thread_local uint64_t allocations = 0;

}  // namespace

namespace horlotest {

uint64_t ThreadAllocations() noexcept
{
    return allocations;
}

}  // namespace horlotest

extern "C" {

// An interposer has the C library's name, and glibc's parameter names are reserved ones.
// NOLINTNEXTLINE(readability-identifier-naming,readability-inconsistent-declaration-parameter-name)
__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}

// An interposer has the C library's name, and glibc's parameter names are reserved ones.
// NOLINTNEXTLINE(readability-identifier-naming,readability-inconsistent-declaration-parameter-name)
__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc(count, size);
}

// An interposer has the C library's name, and glibc's parameter names are reserved ones.
// NOLINTNEXTLINE(readability-identifier-naming,readability-inconsistent-declaration-parameter-name)
__attribute__((visibility("default"))) void* realloc(void* block, std::size_t size)
{
    ++allocations;
    return __libc_realloc(block, size);
}

}  // extern "C"
