// A deliberately simple UTF-8 reference, written straight from the sequence
// table (RFC 2279, one to six bytes, code points 0 to 0x7FFFFFFF), bit by bit
// and with the overlong check done on the value rather than on the bytes. It
// is slow and shares nothing with zu/core, so that the tests and the fuzz
// target can compare the real conversion against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace utf8ref {

struct Decoded {
    bool valid = false;
    std::vector<uint32_t> units;  // only when valid
};

// Lowest code point of each sequence length (index = length).
inline uint32_t MinimumForLength(int length)
{
    static const uint32_t kMin[7] = {0, 0x0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    return kMin[length];
}

inline int Bit(unsigned value, int bit)
{
    return static_cast<int>((value >> bit) & 1u);
}

inline Decoded Decode(const unsigned char* bytes, std::size_t size)
{
    Decoded result;
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = bytes[i];
        int ones = 0;
        for (int bit = 7; bit >= 0 && Bit(lead, bit) == 1; --bit) {
            ++ones;
        }
        int length;
        if (ones == 0) {
            length = 1;
        } else if (ones == 1 || ones > 6) {
            return result;  // continuation byte as lead, or 0xFE / 0xFF
        } else {
            length = ones;
        }
        const int leadDataBits = length == 1 ? 7 : 7 - length;
        uint32_t value = 0;
        for (int bit = leadDataBits - 1; bit >= 0; --bit) {
            value = (value << 1) | static_cast<uint32_t>(Bit(lead, bit));
        }
        for (int k = 1; k < length; ++k) {
            if (i + static_cast<std::size_t>(k) >= size) {
                return result;  // truncated
            }
            const unsigned cont = bytes[i + static_cast<std::size_t>(k)];
            if (Bit(cont, 7) != 1 || Bit(cont, 6) != 0) {
                return result;  // not 10xxxxxx
            }
            for (int bit = 5; bit >= 0; --bit) {
                value = (value << 1) | static_cast<uint32_t>(Bit(cont, bit));
            }
        }
        if (value < MinimumForLength(length)) {
            return result;  // overlong
        }
        result.units.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    result.valid = true;
    return result;
}

inline Decoded Decode(const std::string& s)
{
    return Decode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Appends the encoding of cp; a code point above 0x7FFFFFFF becomes "?".
inline void EncodeOne(uint32_t cp, std::string& out)
{
    static const uint32_t kMax[7] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    int length = 0;
    for (int l = 1; l <= 6; ++l) {
        if (cp <= kMax[l]) {
            length = l;
            break;
        }
    }
    if (length == 0) {
        out.push_back('?');
        return;
    }
    if (length == 1) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    // Payload width: the lead byte's free bits plus six per continuation byte.
    const int width = (7 - length) + 6 * (length - 1);
    int next = width - 1;  // next payload bit, most significant first
    unsigned lead = 0;
    for (int k = 0; k < length; ++k) lead = (lead << 1) | 1u;
    lead <<= 1;  // the 0 after the length marker
    for (int k = 0; k < 7 - length; ++k)
        lead = (lead << 1) | static_cast<unsigned>(Bit(cp, next--));
    out.push_back(static_cast<char>(lead));
    for (int c = 1; c < length; ++c) {
        unsigned cont = 0x2;  // 10
        for (int k = 0; k < 6; ++k) cont = (cont << 1) | static_cast<unsigned>(Bit(cp, next--));
        out.push_back(static_cast<char>(cont));
    }
}

inline std::string Encode(const std::vector<uint32_t>& units)
{
    std::string out;
    for (uint32_t cp : units) EncodeOne(cp, out);
    return out;
}

// What range encoding into room bytes writes: whole sequences, in order,
// while they fit. *consumed receives the number of units taken.
inline std::string EncodeWhatFits(const std::vector<uint32_t>& units, std::size_t room,
                                  std::size_t* consumed)
{
    std::string out;
    *consumed = 0;
    for (uint32_t cp : units) {
        std::string one;
        EncodeOne(cp, one);
        if (out.size() + one.size() > room) break;
        out += one;
        ++*consumed;
    }
    return out;
}

}  // namespace utf8ref
