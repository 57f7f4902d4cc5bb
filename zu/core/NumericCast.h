// Checked narrowing for lengths that must fit 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zu {
namespace core {

// Returns value when it fits; otherwise throws exception::OutOfRange with this
// unit as the throw site.
uint32_t NumericCast(std::size_t value);

}  // namespace core
}  // namespace zu
