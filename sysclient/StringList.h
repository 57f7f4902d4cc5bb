// Draining of the library's string enumerators.
#pragma once

#include <string>
#include <vector>

#include "sysapi/SysApi.h"

namespace sysclient {

// The UTF-8 texts of names, one Next(1) at a time, up to the first NUL of
// each (a null text counts as empty), until Next returns anything but 0.
// Those statuses are not reported. Every text handed out is freed once, also
// when a conversion throws.
std::vector<std::string> DrainStringList(IksSysEnumStringList& names);

}  // namespace sysclient
