#include "zuerr/JsonEndScanner.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "zuerr/StringStops.h"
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

// Finds the end of the top-level container without recursion: the expected
// closing bracket of every open container sits in a fixed array.
class JsonEndScanner {
public:
    // The text's end bounds the block reads inside strings; nothing after the
    // closing bracket changes the result.
    explicit JsonEndScanner(const char* text)
        : p_(text),
          end_(text + std::strlen(text))
    {
    }

    const char* Run()
    {
        if ((*p_ != '{' && *p_ != '[') || !Open()) {
            return nullptr;
        }
        // Just inside an opening bracket, the closing one may follow at once.
        bool opened = true;
        for (;;) {
            if (!opened || *p_ != Closer()) {
                const Parsed parsed = Element();
                if (parsed == Parsed::kFail) {
                    return nullptr;
                }
                opened = parsed == Parsed::kOpened;
                if (opened) {
                    continue;
                }
            }
            switch (AfterElement()) {
            case Next::kElement:
                opened = false;
                break;
            case Next::kDone:
                return p_;
            case Next::kFail:
                return nullptr;
            }
        }
    }

private:
    enum class Parsed {
        kScalar,  // p_ after it and the space that follows
        kOpened,  // p_ inside the container just opened
        kFail,
    };

    enum class Next {
        kElement,  // p_ at the element after a comma
        kDone,     // p_ at the closing bracket of the top-level container
        kFail,
    };

    Parsed Element()
    {
        if (Closer() == '}') {
            if (!String()) {
                return Parsed::kFail;
            }
            SkipSpace();
            if (!Accept(':')) {
                return Parsed::kFail;
            }
            SkipSpace();
        }
        if (*p_ == '{' || *p_ == '[') {
            return Open() ? Parsed::kOpened : Parsed::kFail;
        }
        if (!Scalar()) {
            return Parsed::kFail;
        }
        SkipSpace();
        return Parsed::kScalar;
    }

    // After an element, or at the closing bracket of an empty container: a
    // comma before the next element, or closing brackets.
    Next AfterElement()
    {
        for (;;) {
            if (Accept(',')) {
                SkipSpace();
                return Next::kElement;
            }
            if (*p_ != Closer()) {
                return Next::kFail;
            }
            if (depth_ == 1) {
                return Next::kDone;
            }
            --depth_;
            ++p_;
            SkipSpace();
        }
    }

    char Closer() const { return closers_[depth_ - 1]; }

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

    bool EscapeSequence()
    {
        switch (*p_) {
        case '"':
        case '/':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p_;
            return true;
        case 'u':
            ++p_;
            for (int i = 0; i < 4; ++i) {
                if (!IsHexDigit(*p_)) {
                    return false;
                }
                ++p_;
            }
            return true;
        default:
            return false;
        }
    }

    bool String()
    {
        if (!Accept('"')) {
            return false;
        }
        for (;;) {
            const char* const stop = FindStop<StringStops>(p_, end_);
            p_ = stop + 1;
            if (*stop == '"') {
                return true;
            }
            // A control byte, or the NUL at the end.
            if (*stop != '\\' || !EscapeSequence()) {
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
    const char* end_;
    std::array<char, zusdbg_kMaxJsonNesting> closers_{};
    std::size_t depth_ = 0;
};

}  // namespace

const char* FindJsonEnd(const char* text)
{
    return JsonEndScanner(text).Run();
}

}  // namespace zuerr
