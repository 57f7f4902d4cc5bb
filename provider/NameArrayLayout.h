// Size and count of the host result array for a number of names: N name
// slots plus the two trailing entries, after an 8-byte header. Computed with
// checked arithmetic; a list that the host's 32-bit count or the allocator's
// size cannot express throws std::length_error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace horlo {

struct NameArrayLayout {
    std::size_t bytes;  // to allocate, all zero
    int32_t count;      // element count, written last

    static NameArrayLayout For(std::size_t names);
};

}  // namespace horlo
