// Builds a CzuBStr the way the system configuration library does: one malloc
// block holding the uint32_t length word, the units and a terminator.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zu/core/CzuBStr.h"

namespace zutest {

inline CzuBStr MakeBStr(const wchar_t* units, uint32_t length)
{
    void* block = std::malloc(sizeof(uint32_t) + (length + 1u) * sizeof(wchar_t));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &length, sizeof length);
    wchar_t* text =
        reinterpret_cast<wchar_t*>(static_cast<unsigned char*>(block) + sizeof(uint32_t));
    if (length != 0) std::memcpy(text, units, length * sizeof(wchar_t));
    text[length] = 0;
    return text;
}

}  // namespace zutest
