// Strings handed out by the fakes, as the library makes them: a malloc'ed
// block starting with the uint32_t length word, the units, and a 0.
//
// The test programs link with --wrap=free, so every free() made by the code
// under test passes __wrap_free, which strikes a handed-out string off the
// list; LiveBStrCount() is then the number of strings not yet freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zu/core/CzuBStr.h"

namespace fake {

// lengthWord defaults to the number of units.
CzuBStr MakeBStr(const std::wstring& units, std::optional<uint32_t> lengthWord = std::nullopt);
std::size_t LiveBStrCount();
// Strings freed so far, to tell "freed once" from "never handed out".
std::size_t FreedBStrCount();

}  // namespace fake
