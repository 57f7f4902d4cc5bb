#include "zuerr/JsonEndScanner.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "zuerr/VarLine.h"

namespace zuerr {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The letters of the two-byte escapes.
bool IsShortEscape(char c)
{
    return c != '\0' && std::strchr("\"/\\bfnrt", c) != nullptr;
}

// Finds the end of the top-level container byte by byte, without recursion:
// the expected closing bracket of every open container sits in a fixed array.
class JsonEndScanner {
public:
    explicit JsonEndScanner(const char* text)
        : p_(text)
    {
    }

    const char* Run()
    {
        if ((*p_ != '{' && *p_ != '[') || !Open()) {
            return nullptr;
        }
        // Just inside an opening bracket the closing one may follow at once;
        // after a comma an element must.
        bool justOpened = true;
        for (;;) {
            if (!justOpened || *p_ != Closer()) {
                if (!Key()) {
                    return nullptr;
                }
                if (*p_ == '{' || *p_ == '[') {
                    if (!Open()) {
                        return nullptr;
                    }
                    justOpened = true;
                    continue;
                }
                if (!Scalar()) {
                    return nullptr;
                }
                SkipSpace();
            }
            // After an element, or at the closing bracket of an empty
            // container: a comma before the next element, or closing brackets.
            while (!Accept(',')) {
                if (*p_ != Closer()) {
                    return nullptr;
                }
                if (depth_ == 1) {
                    return p_;
                }
                --depth_;
                ++p_;
                SkipSpace();
            }
            SkipSpace();
            justOpened = false;
        }
    }

private:
    char Closer() const { return closers_[depth_ - 1]; }

    bool Open()
    {
        if (depth_ == closers_.size()) {
            return false;
        }
        closers_[depth_++] = *p_ == '{' ? '}' : ']';
        ++p_;
        SkipSpace();
        return true;
    }

    // The name and colon of an object's member; nothing in an array.
    bool Key()
    {
        if (Closer() != '}') {
            return true;
        }
        if (!String()) {
            return false;
        }
        SkipSpace();
        if (!Accept(':')) {
            return false;
        }
        SkipSpace();
        return true;
    }

    void SkipSpace()
    {
        while (IsJsonSpace(*p_)) {
            ++p_;
        }
    }

    void SkipDigits()
    {
        while (IsDigit(*p_)) {
            ++p_;
        }
    }

    bool Accept(char c)
    {
        if (*p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }

    bool EscapeSequence()
    {
        if (IsShortEscape(*p_)) {
            ++p_;
            return true;
        }
        if (!Accept('u')) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (!IsHexDigit(*p_)) {
                return false;
            }
            ++p_;
        }
        return true;
    }

    bool String()
    {
        if (!Accept('"')) {
            return false;
        }
        for (;;) {
            const auto c = static_cast<unsigned char>(*p_);
            // A control byte, or the NUL at the end.
            if (c < 0x20) {
                return false;
            }
            ++p_;
            if (c == '"') {
                return true;
            }
            if (c == '\\' && !EscapeSequence()) {
                return false;
            }
        }
    }

    bool Number()
    {
        ++p_;  // the leading digit or minus sign
        SkipDigits();
        if (Accept('.')) {
            SkipDigits();
        }
        // p_[1] exists: p_[0] is not the NUL.
        if ((*p_ == 'e' || *p_ == 'E') && (p_[1] == '+' || p_[1] == '-' || IsDigit(p_[1]))) {
            p_ += 2;
            SkipDigits();
        }
        return true;
    }

    bool Word(const char* word)
    {
        for (; *word != '\0'; ++word) {
            if (!Accept(*word)) {
                return false;
            }
        }
        return true;
    }

    bool Scalar()
    {
        const char c = *p_;
        if (c == '"') {
            return String();
        }
        if (c == '-' || IsDigit(c)) {
            return Number();
        }
        if (c == 't') {
            return Word("true");
        }
        if (c == 'f') {
            return Word("false");
        }
        return c == 'n' && Word("null");
    }

    const char* p_;
    std::array<char, zusdbg_kMaxJsonNesting> closers_{};
    std::size_t depth_ = 0;
};

}  // namespace

const char* FindJsonEnd(const char* text)
{
    return JsonEndScanner(text).Run();
}

}  // namespace zuerr
