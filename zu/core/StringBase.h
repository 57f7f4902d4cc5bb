// A growable wide-character buffer that is always NUL-terminated.
//
// The buffer is sized exactly: an assignment reallocates to the new length
// when the buffer is too small or more than twice too large, and keeps it
// otherwise. An empty object still owns a one-unit buffer holding 0, so
// data() is never null. Not thread-safe; one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zu/core/CzuBStr.h"

namespace zu {
namespace core {

template <class Char, class Narrow, class Wide>
class StringBase;

template <>
class StringBase<wchar_t, char, wchar_t> {
public:
    // Allocates one unit holding 0; throws std::bad_alloc.
    StringBase();
    // Takes the units up to the first 0 (the length word is not consulted);
    // null gives an empty string.
    explicit StringBase(CzuBStr s);
    ~StringBase();
    StringBase(const StringBase&) = delete;
    StringBase& operator=(const StringBase&) = delete;

    // Makes the content the n units at p (null: empty). Nothing happens when p
    // is data(). Throws std::bad_alloc and leaves the content as it was.
    void assign(const wchar_t* p, std::size_t n);
    // n = wcslen(p) checked to fit 32 bits (exception::OutOfRange otherwise,
    // content unchanged); null stands for an empty string.
    void assign(const wchar_t* p);

    std::size_t length() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t capacity() const noexcept { return static_cast<std::size_t>(limit_ - begin_); }
    const wchar_t* data() const noexcept { return begin_; }

private:
    wchar_t* begin_;
    wchar_t* end_;
    wchar_t* limit_;
};

using WideString = StringBase<wchar_t, char, wchar_t>;

}  // namespace core
}  // namespace zu
