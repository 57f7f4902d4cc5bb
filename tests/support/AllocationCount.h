// How many allocations the calling thread has made: the count every heap
// interposer of the support layer keeps. test_support_heap keeps it among
// its faults; test_support_heap_count keeps only it, for the benchmark,
// whose figures must not pay for the faults' bookkeeping.
#pragma once

#include <cstdint>

namespace horlotest {

// Allocations of any kind made by the calling thread so far. Reading it
// allocates nothing.
uint64_t ThreadAllocations() noexcept;

}  // namespace horlotest
