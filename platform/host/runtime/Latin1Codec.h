// The host's system encoding, Latin-1, and its conversions to and from UTF-8.
//
// Ill-formed UTF-8 is read as the Unicode standard recommends: each maximal
// subpart of an ill-formed sequence (a lone byte, or the valid start of a
// sequence cut short) counts as one unit and becomes one "?", as does every
// code point above U+00FF. Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace wbhost {

std::string Utf8ToLatin1(std::string_view utf8);
std::string Latin1ToUtf8(std::string_view latin1);
bool IsWellFormedUtf8(std::string_view text);

}  // namespace wbhost
