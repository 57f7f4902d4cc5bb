// How many allocations the calling thread has made, kept by
// test_support_heap_count, the benchmark's heap: it counts and does nothing
// else, so that no figure pays for the faults' bookkeeping of the tests'
// heap (test_support_heap).
#pragma once

#include <cstdint>

namespace horlotest {

// Allocations of any kind made by the calling thread so far. Reading it
// allocates nothing.
uint64_t ThreadAllocations() noexcept;

}  // namespace horlotest
