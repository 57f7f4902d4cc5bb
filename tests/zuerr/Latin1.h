// Latin-1 widening of raw bytes, shared by the zuerr tests and the JSON fuzz
// target (which has no GoogleTest).
#pragma once

#include <string>

namespace zuerr_test {

// The writer passes bytes 0x80-0xFF through unchanged, which is right for
// JSON text in any ASCII-compatible encoding but is not always valid UTF-8,
// and nlohmann rejects invalid UTF-8. Reading every byte as Latin-1 and
// re-encoding it as UTF-8 maps each byte >= 0x80 to a two-byte sequence with
// no ASCII in it, and leaves ASCII alone. The map is injective and keeps every
// byte that JSON syntax and escaping look at, so a widened text parses to the
// widened names and values exactly when the original text holds exactly the
// original bytes. Expected strings go through Widen as well.
inline std::string Widen(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace zuerr_test
