/*
 * Renders a wide string as printable ASCII for the recorded calls.
 */
#include "tests/sysclient/fake/Render.h"

#include <cstdio>

namespace fake {

std::string Text(const wchar_t* text)
{
    if (text == nullptr) return "null";
    std::string result;
    for (; *text != L'\0'; ++text) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        const auto unit = static_cast<uint32_t>(*text);
        if (unit >= 0x20 && unit < 0x7F) {
            result += static_cast<char>(unit);
            continue;
        }
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u{%x}", unit);
        result += escaped;
    }
    return result;
}

}  // namespace fake
