/*
 * Works out the allocation size and element count of the result array, refusing a list whose
 * numbers would not fit.
 */
#include "provider/NameArrayLayout.h"

#include <limits>
#include <stdexcept>

namespace horlo {
namespace {

constexpr std::size_t kTrailingEntries = 2;
constexpr std::size_t kSlotBytes = 8;
constexpr std::size_t kHeaderBytes = 8;

}  // namespace

NameArrayLayout NameArrayLayout::For(std::size_t names)
{
    std::size_t elements = 0;
    std::size_t slotBytes = 0;
    std::size_t bytes = 0;
    if (__builtin_add_overflow(names, kTrailingEntries, &elements) ||
        elements > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        __builtin_mul_overflow(elements, kSlotBytes, &slotBytes) ||
        __builtin_add_overflow(slotBytes, kHeaderBytes, &bytes)) {
        throw std::length_error("too many names for a host array");
    }
    // Three names give 5 elements and 5 * 8 + 8 = 48 bytes; the limit check above makes the cast
    // lossless.
    return NameArrayLayout{bytes, static_cast<int32_t>(elements)};
}

}  // namespace horlo
