// The one way wbhost writes an identifier, status or code: 0x and upper-case
// hex digits, no padding ("0x755A"), in messages, explanations and the
// inventories it records alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace wbhost {

inline std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace wbhost
