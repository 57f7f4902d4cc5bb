// A deliberately plain reading of the JSON end grammar, byte by byte and
// recursive, for checking the block scanner against: same answer for every
// text, or the scanner is wrong.
#pragma once

#include <cstddef>
#include <cstring>

#include "zuerr/VarLine.h"

namespace zuerr_test {

// Recursive descent over a NUL-terminated text. A reader starts at the first byte of its construct
// and on success leaves p_ just past it. The NUL matches nothing that a reader accepts, so the
// scan needs no length.
class JsonEndReference {
public:
    static const char* Find(const char* text)
    {
        JsonEndReference scan(text);
        if (*text != '{' && *text != '[') {
            return nullptr;
        }
        // Container stops one past the closing bracket: for {} p_ ends at offset 2 and the result
        // is offset 1. Later text is not looked at.
        return scan.Container(1) ? scan.p_ - 1 : nullptr;
    }

private:
    explicit JsonEndReference(const char* text)
        : p_(text)
    {
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // p_ at the opening bracket of the depth-th open container.
    bool Container(std::size_t depth)
    {
        const bool object = *p_ == '{';
        const char close = object ? '}' : ']';
        ++p_;
        Space();
        if (*p_ == close) {
            ++p_;
            return true;
        }
        for (;;) {
            if (object && !(String() && Space() && Take(':') && Space())) {
                return false;
            }
            if (!Value(depth)) {
                return false;
            }
            Space();
            // A comma commits the loop to another member or value, so {"a":1,} fails when String
            // meets the bracket.
            if (Take(',')) {
                Space();
            } else {
                return Take(close);
            }
        }
    }

    bool Value(std::size_t depth)
    {
        const char c = *p_;
        if (c == '"') return String();
        if (c == '-' || IsDigit(c)) return Number();
        // With depth containers open, one more is allowed only below the limit. This also bounds
        // the recursion.
        if (c == '{' || c == '[') return depth < zusdbg_kMaxJsonNesting && Container(depth + 1);
        return Word("true") || Word("false") || Word("null");
    }

    bool String()
    {
        if (!Take('"')) {
            return false;
        }
        for (;;) {
            // Unsigned, so that bytes from 0x80 up do not compare as negative and fail the control
            // byte test, which also catches the NUL.
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c < 0x20) {
                return false;
            }
            ++p_;
            if (c == '"') {
                return true;
            }
            if (c == '\\' && !Escape()) {
                return false;
            }
        }
    }

    bool Escape()
    {
        const char c = *p_;
        // strchr also finds the terminating NUL of its set, so without the first test a text cut
        // after a backslash would be read past its end.
        if (c != '\0' && std::strchr("\"/\\bfnrt", c) != nullptr) {
            ++p_;
            return true;
        }
        if (!Take('u')) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (!IsDigit(*p_) && (*p_ < 'a' || *p_ > 'f') && (*p_ < 'A' || *p_ > 'F')) {
                return false;
            }
            ++p_;
        }
        return true;
    }

    bool Number()
    {
        // Steps over the minus sign or first digit without asking for more, so -, 01 and 1. all
        // pass.
        ++p_;
        Digits();
        if (Take('.')) {
            Digits();
        }
        // An e without a sign or digit after it is left unread, and the container then fails on
        // it, as in [1e].
        if ((*p_ == 'e' || *p_ == 'E') && (p_[1] == '+' || p_[1] == '-' || IsDigit(p_[1]))) {
            p_ += 2;
            Digits();
        }
        return true;
    }

    // A prefix match that leaves p_ where it was on a mismatch.
    bool Word(const char* word)
    {
        std::size_t n = 0;
        while (word[n] != '\0' && p_[n] == word[n]) ++n;
        if (word[n] != '\0') {
            return false;
        }
        p_ += n;
        return true;
    }

    void Digits()
    {
        while (IsDigit(*p_)) ++p_;
    }

    bool Space()
    {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r') ++p_;
        return true;
    }

    bool Take(char c)
    {
        if (*p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }

    const char* p_;
};

}  // namespace zuerr_test
