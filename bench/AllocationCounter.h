// Heap allocations made by the calling thread, counted by an interposer of
// malloc, calloc and realloc in the benchmark binary: every allocation of the
// plug-in and of the C++ runtime passes through it.
#pragma once

#include <cstdint>

namespace benchalloc {

uint64_t ThreadAllocations() noexcept;

}  // namespace benchalloc
