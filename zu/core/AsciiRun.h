// The one fast path of the conversions: copying the ASCII run at the start
// of a text, bytes to wide units or wide units to bytes, unit for unit.
//
// Built for SSE2 (part of every x86-64 processor) it copies whole blocks of
// 16 units first; built with ZU_CORE_PLAIN_ASCII_RUN defined, or without
// SSE2, it is the plain unit loop alone. The conversion tests run over both
// builds. Stateless; safe on any number of threads.
#pragma once

#include <cstddef>

namespace zu {
namespace core {
namespace detail {

// Copies the units of [p, p + n) to o for as long as they are ASCII and
// returns how many it copied: the index of the first other unit, or n.
// Reads nothing outside [p, p + n) and writes only the units it copies.
std::size_t CopyAsciiRun(const unsigned char* p, std::size_t n, wchar_t* o) noexcept;
std::size_t CopyAsciiRun(const wchar_t* p, std::size_t n, char* o) noexcept;

}  // namespace detail
}  // namespace core
}  // namespace zu
