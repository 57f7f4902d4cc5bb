#include "zu/core/StringBase.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <new>

#include "zu/core/Alloc.h"
#include "zu/core/NumericCast.h"

namespace zu {
namespace core {

namespace {

// Bytes of a buffer of n units plus the terminator; bad_alloc when that does
// not fit a size_t.
std::size_t BufferBytes(std::size_t n)
{
    if (n > SIZE_MAX / sizeof(wchar_t) - 1) {
        throw std::bad_alloc();
    }
    return (n + 1) * sizeof(wchar_t);
}

}  // namespace

StringBase<wchar_t, char, wchar_t>::StringBase()
    : begin_(static_cast<wchar_t*>(Allocate(sizeof(wchar_t)))),
      end_(begin_),
      limit_(begin_)
{
    *begin_ = 0;
}

StringBase<wchar_t, char, wchar_t>::StringBase(CzuBStr s)
    : StringBase()
{
    // The delegating constructor has finished, so the destructor frees the
    // buffer if the assignment throws.
    if (s != nullptr) {
        assign(s);
    }
}

StringBase<wchar_t, char, wchar_t>::~StringBase()
{
    Free(begin_);
}

void StringBase<wchar_t, char, wchar_t>::assign(const wchar_t* p, std::size_t n)
{
    if (p == begin_) {
        return;
    }
    if (p == nullptr) {
        n = 0;
    }
    const std::size_t c = capacity();
    const bool tooSmall = c < n;
    const bool tooLarge = c > n && c - n > n;  // c > 2n without computing 2n
    if (tooSmall || tooLarge) {
        const std::size_t bytes = BufferBytes(n);
        // A source inside the current buffer must survive the move, so it is
        // copied into a fresh block; otherwise the block is resized in place.
        const std::less_equal<> le;
        const bool aliased = p != nullptr && le(begin_, p) && le(p, end_);
        if (aliased) {
            wchar_t* fresh = static_cast<wchar_t*>(Reallocate(nullptr, bytes));
            std::memcpy(fresh, p, n * sizeof(wchar_t));
            fresh[n] = 0;
            Free(begin_);
            begin_ = fresh;
            end_ = fresh + n;
            limit_ = fresh + n;
            return;
        }
        begin_ = static_cast<wchar_t*>(Reallocate(begin_, bytes));
        limit_ = begin_ + n;
        end_ = begin_;  // content is replaced below
    }
    if (n != 0) {
        std::memmove(begin_, p, n * sizeof(wchar_t));
    }
    begin_[n] = 0;
    end_ = begin_ + n;
}

void StringBase<wchar_t, char, wchar_t>::assign(const wchar_t* p)
{
    const std::size_t n = p == nullptr ? 0 : NumericCast(std::wcslen(p));
    assign(p, n);
}

}  // namespace core
}  // namespace zu
