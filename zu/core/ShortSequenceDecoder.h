// Decodes 16-byte blocks of UTF-8 made of one-, two- and three-byte sequences
// (code points below 0x10000: the text of nearly every script) with SSSE3,
// chosen at run time by CPU feature. Where SSSE3 is missing it does nothing
// and the scalar decoder does all the work.
#pragma once

#include <cstddef>

namespace zu {
namespace core {
namespace detail {

// Where a block decoding run stopped.
struct DecodeCursor {
    const unsigned char* in;
    wchar_t* out;
};

// Decodes [p, end), which must start at a sequence boundary, into
// [o, outEnd) while at least 16 bytes of input and 16 units of room remain.
// From each block it takes the sequences of one to three bytes that lie
// wholly inside it, up to the first longer one; it stops at a sequence it
// does not take and before a block that holds anything invalid, leaving
// those to the scalar decoder, which then validates them as always. It
// stores 16 units per block, the units past the block's sequences being
// spare: only for a buffer that the caller fills up to outEnd afterwards.
DecodeCursor DecodeShortSequenceBlocks(const unsigned char* p, const unsigned char* end, wchar_t* o,
                                       wchar_t* outEnd);

// Whether DecodeShortSequenceBlocks runs on this processor.
bool ShortSequenceBlocksAvailable() noexcept;

}  // namespace detail
}  // namespace core
}  // namespace zu
