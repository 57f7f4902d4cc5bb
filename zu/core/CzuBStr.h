// The length-prefixed wide string that the system configuration library hands
// out. The uint32_t length word (in wchar_t units) sits just before the first
// unit; the block starts at the length word, was malloc'ed by the library and
// is freed with free() on the length word's address. This system only ever
// receives them, and owns each one it receives.
#pragma once

#include <cstdint>

typedef wchar_t* CzuBStr;

// 0 for null, otherwise the length word.
uint32_t BStrLength(CzuBStr s) noexcept;
// Nothing for null; otherwise frees the block and sets s to null.
void BStrFree(CzuBStr& s) noexcept;

namespace zu {
namespace core {

// Owns one CzuBStr and frees it on destruction. Pass address() as the output
// parameter of a library call. Not copyable.
class CzuBStrOwner {
public:
    CzuBStrOwner() noexcept = default;
    ~CzuBStrOwner() { BStrFree(str_); }
    CzuBStrOwner(const CzuBStrOwner&) = delete;
    CzuBStrOwner& operator=(const CzuBStrOwner&) = delete;

    CzuBStr* address() noexcept { return &str_; }
    CzuBStr get() const noexcept { return str_; }
    uint32_t length() const noexcept { return BStrLength(str_); }
    void reset() noexcept { BStrFree(str_); }

private:
    CzuBStr str_ = nullptr;
};

}  // namespace core
}  // namespace zu
