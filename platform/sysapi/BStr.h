// Making the CzuBStr the library hands out: the uint32_t length word, the
// units, a terminating zero, in one malloc'ed block that the receiver frees
// with free() on the length word's address.
#pragma once

#include <memory>
#include <string_view>

#include "sysapi/SysApi.h"

namespace zusim {

struct BStrBlockFree {
    void operator()(wchar_t* text) const noexcept;
};
// A string made but not yet handed out; freed if it never is.
using OwnedBStr = std::unique_ptr<wchar_t, BStrBlockFree>;

// Throws std::bad_alloc, and std::length_error beyond 0xFFFFFFFF units.
OwnedBStr MakeBStr(std::wstring_view text);

// Gives the string to a receiver and counts it in the ledger.
CzuBStr HandOut(OwnedBStr text) noexcept;

}  // namespace zusim
