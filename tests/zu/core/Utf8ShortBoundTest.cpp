// The string forms at the bound of their stack buffer: texts just below, at
// and just above it, of every sequence length up to the one that fills the
// buffer exactly, and malformed bytes at each position around the bound,
// checked against the bit-by-bit reference.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Utf8Reference.h"
#include "Utf8TestUtil.h"
#include "zu/core/Exception.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

namespace zc = zu::core;
namespace ex = zu::core::exception;
using zutest::ExactCopy;
using zutest::Hex;

constexpr std::size_t kBytes = zc::detail::kShortTextBytes;
constexpr std::size_t kUnits = zc::detail::kShortTextUnits;

// Code points to fill a text with, repeated in order.
struct Fill {
    const char* name;
    std::vector<uint32_t> cps;
};

const std::vector<Fill>& Fills()
{
    static const std::vector<Fill> fills = {
        {"ascii", {'a', 'b', 'c'}},          {"two", {0xE9, 0x3B1, 0x436}},
        {"three", {0x6642, 0x20AC, 0xD800}}, {"four", {0x1F552, 0x10FFFF, 0x110000}},
        {"six", {0x7FFFFFFF, 0x4000000}},    {"mixed", {'x', 0x3C9, 0x6771, '-', 0x1F600, 0xFC}},
    };
    return fills;
}

// The fill's code points, as many as fit in bytes bytes, then ASCII up to
// exactly bytes bytes.
std::string FilledBytes(const Fill& fill, std::size_t bytes)
{
    std::string text;
    for (std::size_t i = 0;; ++i) {
        std::string one;
        utf8ref::EncodeOne(fill.cps[i % fill.cps.size()], one);
        if (text.size() + one.size() > bytes) break;
        text += one;
    }
    text.append(bytes - text.size(), 'z');
    return text;
}

std::wstring FilledUnits(const Fill& fill, std::size_t units)
{
    std::wstring text;
    for (std::size_t i = 0; i < units; ++i) {
        text.push_back(static_cast<wchar_t>(fill.cps[i % fill.cps.size()]));
    }
    return text;
}

// Decodes text through the string form into a string that held other text,
// against the reference.
void CheckDecode(const std::string& text)
{
    const utf8ref::Decoded ref = utf8ref::Decode(text);
    const ExactCopy in(text);
    std::wstring out(3 * kBytes, L'#');
    if (!ref.valid) {
        EXPECT_THROW(zc::Utf8ToWide(in.begin(), in.size(), out), ex::InvalidSequence) << Hex(text);
        return;
    }
    zc::Utf8ToWide(in.begin(), in.size(), out);
    EXPECT_EQ(zutest::ToUnits(out), ref.units) << Hex(text);
}

TEST(Utf8ShortBound, DecodesTextsAroundTheBound)
{
    for (const Fill& fill : Fills()) {
        for (std::size_t bytes = kBytes - 2; bytes <= kBytes + 2; ++bytes) {
            SCOPED_TRACE(std::string(fill.name) + " " + std::to_string(bytes));
            CheckDecode(FilledBytes(fill, bytes));
        }
    }
}

TEST(Utf8ShortBound, MalformedBytesAtEachPositionAroundTheBound)
{
    // Bytes that are wrong wherever they stand, a lead byte whose sequence
    // the end cuts or the next lead breaks, and an overlong form.
    const std::vector<std::string> faults = {
        zutest::Bytes({0xFF}),       zutest::Bytes({0x80}),       zutest::Bytes({0xC3}),
        zutest::Bytes({0xE6, 0x97}), zutest::Bytes({0xC1, 0xBF}), zutest::Bytes({0xE0, 0x9F, 0xBF}),
    };
    for (const std::string& fault : faults) {
        for (std::size_t bytes = kBytes - 1; bytes <= kBytes + 1; ++bytes) {
            for (std::size_t at = kBytes - 4; at + fault.size() <= bytes; ++at) {
                for (const Fill& fill : Fills()) {
                    std::string text = FilledBytes(fill, bytes);
                    text.replace(at, fault.size(), fault);
                    SCOPED_TRACE(std::string(fill.name) + " at " + std::to_string(at));
                    CheckDecode(text);
                }
            }
        }
    }
}

TEST(Utf8ShortBound, EncodesTextsAroundTheBoundInBothStringForms)
{
    for (const Fill& fill : Fills()) {
        for (std::size_t units = kUnits - 2; units <= kUnits + 2; ++units) {
            SCOPED_TRACE(std::string(fill.name) + " " + std::to_string(units));
            const std::wstring wide = FilledUnits(fill, units);
            const std::string expected = utf8ref::Encode(zutest::ToUnits(wide));

            std::string out(7 * kUnits, '#');
            zc::WideToUtf8(wide.c_str(), out);
            EXPECT_EQ(Hex(out), Hex(expected));

            zc::WideString ws;
            ws.assign(wide.data(), wide.size());
            out.assign(7 * kUnits, '#');
            zc::WideToUtf8(ws, out);
            EXPECT_EQ(Hex(out), Hex(expected));
        }
    }
}

TEST(Utf8ShortBound, UnitsWithoutAnEncodingAroundTheBound)
{
    const Fill kLongest = {"six", {0x7FFFFFFF}};
    // "?" among the longest sequences, at each position near the bound.
    for (std::size_t units = kUnits - 1; units <= kUnits + 1; ++units) {
        for (std::size_t at = kUnits - 3; at < units; ++at) {
            std::wstring wide = FilledUnits(kLongest, units);
            wide[at] = static_cast<wchar_t>(0x80000000u);
            std::string out;
            zc::WideToUtf8(wide.c_str(), out);
            EXPECT_EQ(Hex(out), Hex(utf8ref::Encode(zutest::ToUnits(wide)))) << units << " " << at;
        }
    }
}

}  // namespace
