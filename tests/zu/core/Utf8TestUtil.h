// Helpers for the conversion tests: byte strings from lists, and buffers of
// exactly the input's size on the heap so that AddressSanitizer reports any
// read outside the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zutest {

inline std::string Bytes(std::initializer_list<unsigned> bytes)
{
    std::string s;
    for (unsigned b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

inline std::wstring Wide(std::initializer_list<uint32_t> units)
{
    std::wstring w;
    for (uint32_t u : units) w.push_back(static_cast<wchar_t>(u));
    return w;
}

inline std::vector<uint32_t> ToUnits(const std::wstring& w)
{
    std::vector<uint32_t> v;
    for (wchar_t c : w) v.push_back(static_cast<uint32_t>(c));
    return v;
}

// An exactly sized heap copy; for an empty input a one-byte block that must
// not be read (begin == end).
class ExactCopy {
public:
    explicit ExactCopy(const std::string& s)
        : size_(s.size()),
          data_(new char[s.empty() ? 1 : s.size()])
    {
        if (!s.empty()) std::memcpy(data_.get(), s.data(), s.size());
    }
    const char* begin() const { return data_.get(); }
    const char* end() const { return data_.get() + size_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

inline std::string Hex(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "(empty)" : out;
}

}  // namespace zutest
