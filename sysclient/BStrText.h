// UTF-8 forms of the texts the library hands out. Neither frees its argument.
#pragma once

#include <string>

#include "zu/core/CzuBStr.h"

namespace sysclient {

// The units before the first NUL; null gives "".
std::string TextUpToNul(CzuBStr text);

// The units counted by the length word, NULs included; null or a length word
// of 0 gives "" whatever the units hold.
std::string TextByLength(CzuBStr text);

}  // namespace sysclient
