/*
 * Narrows a size to 32 bits, throwing instead of dropping high bits.
 */
#include "zu/core/NumericCast.h"

#include "zu/core/Exception.h"

namespace zu {
namespace core {

uint32_t NumericCast(std::size_t value)
{
    // UINT32_MAX itself passes; 0x100000000 would otherwise become 0.
    if (value > static_cast<std::size_t>(UINT32_MAX)) {
        ZU_CORE_THROW(OutOfRange);
    }
    return static_cast<uint32_t>(value);
}

}  // namespace core
}  // namespace zu
