// Fixed texts and codes of the core exception family.
#include "zu/core/Exception.h"

namespace zu {
namespace core {
namespace exception {

namespace {
constexpr int32_t Code(uint32_t value) noexcept
{
    return static_cast<int32_t>(value);
}
}  // namespace

const char* Exception::what() const noexcept
{
    return "unspecified exception";
}
int32_t Exception::code() const noexcept
{
    return -1;
}

#define ZU_CORE_DEFINE_EXCEPTION(Name, Text, Value) \
    const char* Name::what() const noexcept         \
    {                                               \
        return Text;                                \
    }                                               \
    int32_t Name::code() const noexcept             \
    {                                               \
        return Code(Value);                         \
    }

// Raised by this system.
ZU_CORE_DEFINE_EXCEPTION(OutOfRange, "Out of range", 0x8ABC7007u)
ZU_CORE_DEFINE_EXCEPTION(BufferOverflow, "Buffer overflowed", 0x8ABC7017u)
ZU_CORE_DEFINE_EXCEPTION(InvalidArgument, "Invalid argument(s)", 0x8ABC700Fu)
ZU_CORE_DEFINE_EXCEPTION(InvalidSequence, "Invalid UTF8 encoding sequence", 0x8ABC7030u)

// Named by the family but never raised here; texts and codes are our own
// choice, kept distinct from the ones above.
ZU_CORE_DEFINE_EXCEPTION(DeserializationError, "Deserialization error", 0x8ABC7031u)
ZU_CORE_DEFINE_EXCEPTION(BoundExceeded, "Bound exceeded", 0x8ABC7032u)
ZU_CORE_DEFINE_EXCEPTION(BoundExceeded2, "Bound exceeded (2)", 0x8ABC7033u)
ZU_CORE_DEFINE_EXCEPTION(OutOfRange2, "Out of range (2)", 0x8ABC7034u)
ZU_CORE_DEFINE_EXCEPTION(InvalidLocale, "Invalid locale", 0x8ABC7035u)
ZU_CORE_DEFINE_EXCEPTION(InvalidArgument2, "Invalid argument(s) (2)", 0x8ABC7036u)

#undef ZU_CORE_DEFINE_EXCEPTION

}  // namespace exception
}  // namespace core
}  // namespace zu
