// Wide text (wchar_t, each unit taken as an unsigned 32-bit code point) to
// UTF-8.
//
// Lenient: a unit with no encoding (0x80000000 and above) is written as "?".
// Output ranges are never overrun. Stateless; safe on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zu/core/StringBase.h"

namespace zu {
namespace core {

// Sequence length (1 to 6) of cp, written into [out, outEnd) unless
// lengthOnly. -1: cp has no encoding; -2: the range is too short. Nothing is
// written in either case.
int EncodeUtf8CodePoint(char* out, char* outEnd, uint32_t cp, bool lengthOnly);

// Bytes WideToUtf8 would write for [first, last) ("?" counts 1), stopping
// before the unit that would take the total past limit. Null first or an
// empty (or reversed) range: 0.
std::size_t Utf8EncodedLength(const wchar_t* first, const wchar_t* last, std::size_t limit);

// Encodes into [out, outEnd) and returns the bytes written; no terminator.
// Null out or out > outEnd: exception::InvalidArgument. Output too short:
// exception::BufferOverflow, with the bytes so far written. A null first
// writes nothing; a non-null first after last is exception::InvalidArgument.
std::size_t WideToUtf8(const wchar_t* first, const wchar_t* last, char* out, char* outEnd);

// Replaces out with the UTF-8 form of in's content (its length as stored).
// Up to detail::kShortTextUnits units are encoded in one pass into a buffer
// on the stack that takes any such text, then copied once into out; longer
// text is measured by Utf8EncodedLength, out resized to that and filled.
std::string& WideToUtf8(const WideString& in, std::string& out);

// Replaces out with the UTF-8 form of the NUL-terminated s (its length by
// wcslen), as for a WideString; null is empty.
std::string& WideToUtf8(const wchar_t* s, std::string& out);

namespace detail {
// Longest text the string forms encode through their stack buffer.
constexpr std::size_t kShortTextUnits = 64;
}  // namespace detail

}  // namespace core
}  // namespace zu
