/*
 * Defines malloc, calloc and realloc for the benchmark binary: each adds one to a counter of the
 * calling thread and then hands over to glibc's own entry point. ThreadAllocations reads that
 * counter, which is never reset, so callers subtract two readings taken on one thread.
 */
#include "bench/AllocationCounter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

// Initial-exec TLS of the executable: reading it allocates nothing.
thread_local uint64_t Allocations = 0;

}  // namespace

namespace benchalloc {

uint64_t ThreadAllocations() noexcept
{
    return Allocations;
}

}  // namespace benchalloc

extern "C" {

__attribute__((visibility("default"))) void* malloc(std::size_t size)
{
    ++Allocations;
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size)
{
    ++Allocations;
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, std::size_t size)
{
    ++Allocations;
    return __libc_realloc(block, size);
}

}  // extern "C"
