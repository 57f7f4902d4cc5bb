#include "zu/core/Alloc.h"

#include <cstdlib>
#include <new>

namespace zu {
namespace core {

void* Allocate(std::size_t n)
{
    // malloc(0) may legally return null; ask for one byte so that null always
    // means exhaustion.
    void* block = std::malloc(n == 0 ? 1 : n);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* Reallocate(void* block, std::size_t n)
{
    void* moved = std::realloc(block, n);
    if (moved == nullptr && n != 0) {
        // realloc leaves the old block untouched when it fails.
        throw std::bad_alloc();
    }
    return moved;
}

void Free(void* block) noexcept
{
    if (block != nullptr) {
        std::free(block);
    }
}

}  // namespace core
}  // namespace zu
