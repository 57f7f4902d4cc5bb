#include "zu/core/CzuBStr.h"

#include <cstdlib>
#include <cstring>

namespace {

// The block starts at the length word, just before the first unit.
unsigned char* LengthWord(CzuBStr s) noexcept
{
    return reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t);
}

}  // namespace

uint32_t BStrLength(CzuBStr s) noexcept
{
    if (s == nullptr) {
        return 0;
    }
    uint32_t length;
    std::memcpy(&length, LengthWord(s), sizeof length);
    return length;
}

void BStrFree(CzuBStr& s) noexcept
{
    if (s == nullptr) {
        return;
    }
    std::free(LengthWord(s));
    s = nullptr;
}
