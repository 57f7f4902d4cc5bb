// Allocation wrappers over the C library that report exhaustion as
// std::bad_alloc. Blocks from Allocate/Reallocate are released with Free (or
// free); all three may be called from any thread.
#pragma once

#include <cstddef>

namespace zu {
namespace core {

// Throws std::bad_alloc when malloc returns null.
void* Allocate(std::size_t n);
// Throws std::bad_alloc when realloc returns null for a non-zero n; the old
// block is then left untouched.
void* Reallocate(void* block, std::size_t n);
// Does nothing for null.
void Free(void* block) noexcept;

}  // namespace core
}  // namespace zu
