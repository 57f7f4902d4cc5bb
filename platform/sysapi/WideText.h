// UTF-8 and the library's wide text (wchar_t, one 32-bit code point per unit).
// The stand-in has its own conversions so that it does not share a fault
// with the client code it is used to test.
#pragma once

#include <string>
#include <string_view>

namespace zusim {

// Strict: false, with out unspecified, for anything that is not well-formed
// UTF-8 (overlong forms, surrogates, code points above 0x10FFFF, truncated or
// stray bytes). Throws std::bad_alloc.
bool Utf8ToWide(std::string_view in, std::wstring& out);

// Units that are not Unicode scalar values become U+FFFD. Throws std::bad_alloc.
std::string WideToUtf8(std::wstring_view in);

// The position of the first unit of in that is not a Unicode scalar value
// (UTF-8 cannot carry it), or npos.
std::size_t FirstNonScalar(std::wstring_view in) noexcept;

// Text of an input, fit to be quoted in a one-line message on a terminal:
// control characters become <U+XXXX>, and text that is not UTF-8 shows its
// bytes beyond ASCII as <0xNN>. Throws std::bad_alloc.
std::string PrintableText(std::string_view in);

}  // namespace zusim
