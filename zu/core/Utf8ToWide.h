// UTF-8 to wide text (wchar_t, one 32-bit code point per unit).
//
// Strict: sequences of one to six bytes (the unrestricted scheme, code points
// up to 0x7FFFFFFF, no surrogate or 0x10FFFF check); overlong forms, a
// continuation byte in lead position, 0xFE/0xFF, truncated sequences and
// sequences running past the end raise exception::InvalidSequence. Nothing is
// read outside [first, last). Stateless; safe on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zu {
namespace core {

// Length (1 to 6) of the sequence at p, which must lie before last. Stores 0
// into *out first, then, unless lengthOnly, the decoded code point. Validation
// does not depend on lengthOnly.
int DecodeUtf8Sequence(const unsigned char* p, const unsigned char* last, int32_t* out,
                       bool lengthOnly);

// Number of code points in [first, last), every sequence validated. A null
// first yields 0. (Here and below, a non-null first after last is
// exception::InvalidArgument.)
std::size_t CountUtf8CodePoints(const char* first, const char* last);

// Decodes into [outFirst, outLast) and returns the units written; no
// terminator. Null outFirst or outFirst > outLast: exception::InvalidArgument.
// Output too short: exception::BufferOverflow, with the units so far written.
std::size_t Utf8ToWide(const char* first, const char* last, wchar_t* outFirst, wchar_t* outLast);

// Replaces out with the decoding of the n bytes at s, in one decoding pass
// (never more units than bytes): up to detail::kShortTextBytes bytes into a
// buffer on the stack and then one copy into out; longer input into out
// resized to the byte count, then cut to the units decoded. Input beyond
// 0xFFFFFFFF bytes is cut at a sequence boundary. A null s counts as empty.
// On InvalidSequence out holds no usable text: a short input leaves it as it
// was, a longer one resized and only partly filled.
std::wstring& Utf8ToWide(const char* s, std::size_t n, std::wstring& out);

// Most bytes the string form decodes (kept apart so the cut can be tested).
constexpr std::size_t kUtf8ToWideMaxInput = 0xFFFFFFFFu;

namespace detail {
// Longest input the string form decodes through its stack buffer.
constexpr std::size_t kShortTextBytes = 64;

// Length of [s, s + n) after cutting it to at most limit bytes: when s[limit]
// is a continuation byte, the cut moves back to the lead byte of the sequence
// it would split, dropping that sequence whole (no lead byte: 0).
std::size_t Utf8CutLength(const char* s, std::size_t n, std::size_t limit) noexcept;
}  // namespace detail

}  // namespace core
}  // namespace zu
