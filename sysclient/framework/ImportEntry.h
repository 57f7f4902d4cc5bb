// One entry of the list that the import operation hands to the library.
#pragma once

#include <cstdint>

namespace sysclient {

struct ImportEntry {
    uint64_t first;   // passed on unchanged (twice, as the library wants it)
    uint64_t second;  // not passed on
    uint32_t value;
};

}  // namespace sysclient
