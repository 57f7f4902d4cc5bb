// The core exception family of the base library.
//
// Each class has a fixed text and a fixed 32-bit code and remembers the file
// and line of its throw site; none stores a message of its own, so what() and
// code() never fail and never allocate. Thrown by value, caught by reference
// (usually as std::exception). Throw with ZU_CORE_THROW(Class) so that the
// site is recorded.
#pragma once

#include <cstdint>
#include <exception>

namespace zu {
namespace core {
namespace exception {

class Exception : public std::exception {
public:
    explicit Exception(int32_t line = 0, const char* file = "") noexcept
        : line_(line),
          file_(file)
    {
    }
    ~Exception() override = default;
    const char* what() const noexcept override;
    virtual int32_t code() const noexcept;

    int32_t line() const noexcept { return line_; }
    const char* file() const noexcept { return file_; }

private:
    int32_t line_;
    const char* file_;
};

// Name and Base are a class name and a base-specifier, which take no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZU_CORE_DECLARE_EXCEPTION(Name, Base)                           \
    class Name : public Base {                                          \
    public:                                                             \
        explicit Name(int32_t line = 0, const char* file = "") noexcept \
            : Base(line, file)                                          \
        {                                                               \
        }                                                               \
        const char* what() const noexcept override;                     \
        int32_t code() const noexcept override;                         \
    }
// NOLINTEND(bugprone-macro-parentheses)

ZU_CORE_DECLARE_EXCEPTION(OutOfRange, Exception);
ZU_CORE_DECLARE_EXCEPTION(BufferOverflow, Exception);
ZU_CORE_DECLARE_EXCEPTION(InvalidArgument, Exception);
ZU_CORE_DECLARE_EXCEPTION(InvalidSequence, Exception);
ZU_CORE_DECLARE_EXCEPTION(DeserializationError, Exception);
ZU_CORE_DECLARE_EXCEPTION(BoundExceeded, Exception);
ZU_CORE_DECLARE_EXCEPTION(BoundExceeded2, BoundExceeded);
ZU_CORE_DECLARE_EXCEPTION(OutOfRange2, OutOfRange);
ZU_CORE_DECLARE_EXCEPTION(InvalidLocale, Exception);
ZU_CORE_DECLARE_EXCEPTION(InvalidArgument2, InvalidArgument);

#undef ZU_CORE_DECLARE_EXCEPTION

}  // namespace exception
}  // namespace core
}  // namespace zu

#define ZU_CORE_THROW(Name) throw ::zu::core::exception::Name(__LINE__, __FILE__)
