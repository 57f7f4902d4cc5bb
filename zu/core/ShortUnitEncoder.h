// Encodes blocks of eight wide units that all lie below 0x10000 (one- to
// three-byte sequences: the text of nearly every script; below 0x800 eight at
// a time, else four) with SSSE3 byte shuffles, chosen at run time by CPU
// feature. Where SSSE3 is
// missing it does nothing and the scalar encoder does all the work.
#pragma once

#include <cstddef>

namespace zu {
namespace core {
namespace detail {

// Where a block encoding run stopped.
struct EncodeCursor {
    const wchar_t* in;
    char* out;
};

// Encodes [p, last) into [o, outEnd) while at least eight units and 16 bytes
// of room remain (28 where a unit takes three bytes) and the next eight
// units are below 0x10000, and returns where it stopped. It stores 16 bytes per block, the bytes
// past the block's sequences being spare: only for a buffer that the caller fills up to outEnd
// afterwards, so that they are overwritten.
EncodeCursor EncodeShortUnitBlocks(const wchar_t* p, const wchar_t* last, char* o, char* outEnd);

// Whether EncodeShortUnitBlocks runs on this processor.
bool ShortUnitBlocksAvailable() noexcept;

}  // namespace detail
}  // namespace core
}  // namespace zu
