#include "zuerr/JsonEndScanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "JsonEndReference.h"
#include "zuerr/VarLine.h"

namespace {

using zuerr_test::JsonEndReference;

constexpr std::ptrdiff_t kNone = -1;
constexpr std::ptrdiff_t kLast = -2;  // the text's last byte

// Checks that every path the processor has, and the default, find the same
// end as the reference in an exactly sized heap copy, so that the sanitizer
// sees any read past the NUL; returns the reference's closing bracket offset,
// or kNone.
std::ptrdiff_t ExpectSameEnd(const std::string& text)
{
    const auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    const auto offset = [&](const char* end) { return end != nullptr ? end - copy.get() : kNone; };
    const std::ptrdiff_t reference = offset(JsonEndReference::Find(copy.get()));
    EXPECT_EQ(offset(zuerr::FindJsonEnd(copy.get())), reference) << ::testing::PrintToString(text);
    for (const zuerr::JsonScanPath path :
         {zuerr::JsonScanPath::kBaseline, zuerr::JsonScanPath::kAvx2}) {
        if (zuerr::HasJsonScanPath(path)) {
            EXPECT_EQ(offset(zuerr::FindJsonEnd(copy.get(), path)), reference)
                << "path " << static_cast<int>(path) << ": " << ::testing::PrintToString(text);
        }
    }
    return reference;
}

void ExpectEnd(const std::string& text, std::ptrdiff_t expected)
{
    const std::ptrdiff_t position =
        expected == kLast ? static_cast<std::ptrdiff_t>(text.size()) - 1 : expected;
    EXPECT_EQ(ExpectSameEnd(text), position) << ::testing::PrintToString(text);
}

std::string Members(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\"m" + std::to_string(i) + "\":\"v" + std::string(i % 23, 'x') + "\",";
    }
    return text;
}

TEST(JsonEndScanner, Grammar)
{
    const std::string run = Members(6);
    // Blocks without a comma between the run's last comma and where it ends.
    const std::string longValue = "\"long\":\"" + std::string(300, 'x') + "\"";
    const struct {
        std::string text;
        std::ptrdiff_t end;
    } cases[] = {
        {"{}", 1},
        {"{ }", 2},
        {"[1,2]", 4},
        {"{\"a\":1,}", kNone},
        {" {}", kNone},
        {"a{}", kNone},
        {"{\"a\":tru}", kNone},
        {"{\"a\":01}", 7},
        {"{\"a\":\"b\"}", kLast},
        {std::string("{\"a\":\"b\"}\0\"", 11), 8},
        {"{\"a\":\"b\"}\x01\"\\x", 8},
        {"{" + run + "\"z\":\"w\"}", kLast},
        {"{" + run + "\"z\":\"w\"}}\"", static_cast<std::ptrdiff_t>(run.size()) + 8},
        {"{" + run + "}", kNone},
        {"{" + run, kNone},
        {"{" + run + "\"z\":\"w", kNone},
        {"{" + run + "\"z\":\"w\\", kNone},
        {"{" + run + "\"z\":\"w\\u00", kNone},
        {"{" + run + "\"z\"", kNone},
        {"{" + run + "\"z\":", kNone},
        {"{" + run + "\"z\":tru}", kNone},
        {"{" + run + "\"z\":true}", kLast},
        {"{" + run + "\"z\":-1.5e+3 }", kLast},
        {"{" + run + longValue + ",\"z\":1}", kLast},
        {"{" + run + longValue + "}", kLast},
        {"{" + run + longValue + "\x01}", kNone},
        {"{" + run + "\"z\":\"" + std::string(300, 'x') + "\\u00e9\"}", kLast},
        {"{" + run + "\"z\":{" + run + "\"y\":[\"a\",\"b\"]}," + run + "\"x\":null}", kLast},
        {"{\"a\":\"b\" ,\"c\":\"d\"}", kLast},
        {"{\"a\" :\"b\",\"c\": \"d\"}", kLast},
        {"{\"a\":\"b\",\t\"c\":\"d\"}", kLast},
        {"{\"a\":\"b\",,\"c\":\"d\"}", kNone},
        {"{\"a\":\"b\"\"c\":\"d\"}", kNone},
        {"{\"a\"::\"b\"}", kNone},
        {"{\"a\",\"b\"}", kNone},
        {"{\"a\":\"b\":\"c\"}", kNone},
        {"{\"a\":\"b\",\"c\"}", kNone},
        {"{\"a\":\"b\",:\"c\"}", kNone},
        {"{\"a\":\"b\",\"c\":\"d\",}", kNone},
        {"[\"a\",\"b\":\"c\"]", kNone},
        {"{\"a\":\"b\"]", kNone},
        {"{\"a\":\"b\",\"c\":\"d\"\\,\"e\":\"f\"}", kNone},
        {"{\"a\":\"\\u00e9\",\"b\":\"\\uABCD\",\"c\":\"d\"}", kLast},
        {"{\"a\":\"\\u00e\",\"b\":\"c\"}", kNone},
        {"{\"a\":\"\\\"\",\"b\":\"\\\\\",\"c\":\"\\\\\\\"\"}", kLast},
        {"{\"a\":\"x\x1f\",\"b\":\"c\"}", kNone},
        {"{\"a\x01\":\"x\",\"b\":\"c\"}", kNone},
        {"{\"a\":\"\\\x01\",\"b\":\"c\"}", kNone},
        {"{\"a\":\"\x7f\xc3\xa9\xff:,{}[]\",\"b\":\"c\"}", kLast},
    };
    for (const auto& c : cases) {
        ExpectEnd(c.text, c.end);
    }
}

// Every escape, control byte and string end at every offset of the 64-byte
// blocks that a run of members is read in, and across their borders.
TEST(JsonEndScanner, StringBytesAtEveryBlockOffset)
{
    const struct {
        const char* inserted;
        bool valid;
    } cases[] = {
        {"", true},
        {"\\\"", true},
        {"\\\\", true},
        {"\\\\\\\"", true},
        {"\\\\\\\\\\\\", true},
        {"\\/\\b\\f\\n\\r\\t", true},
        {"\\u00e9\\uABCD", true},
        {"\x7f\xc3\xa9:,{}[]", true},
        {"\",\"x\":\"", true},
        {"\" , \"x\" : \"", true},
        {"\\", false},
        {"\\u00g9", false},
        {"\\u12", false},
        {"\\x", false},
        {"\\\x01", false},
        {"\x01", false},
        {"\x1f", false},
        {"\t", false},
        {"\",1,\"", false},
        {"\":\"", false},
    };
    const std::string tail = Members(4) + "\"z\":\"w\"}";
    for (std::size_t shift = 0; shift <= 130; ++shift) {
        for (const auto& c : cases) {
            const std::string text =
                "{\"" + std::string(shift, 'p') + "\":\"v\",\"k\":\"" + c.inserted + "\"," + tail;
            ExpectEnd(text, c.valid ? kLast : kNone);
        }
    }
}

// Cut anywhere, a text ends mid-string, mid-escape or mid-member, and the
// scan must neither find an end nor read past the NUL.
TEST(JsonEndScanner, EveryPrefixOfADiagnostic)
{
    const std::string text =
        "{\"error_constant\":\"ZUSYS_ERROR_RESOURCE_NOT_FOUND\",\"file\":\"C:\\\\Program "
        "Files\\\\Horlo\\\\zusysapi.dll\",\"line\":55,\"component\":\"device \\\"PXI1Slot4\\\" "
        "did not answer\\tafter 3 tries\",\"note\":\"\\u00e9t\\u00E9\",\"nested\":{" +
        Members(5) + "\"list\":[\"a\",1,true,null,{}]}," + Members(7) + "\"last\":\"x\"}";
    ExpectEnd(text, kLast);
    for (std::size_t length = 0; length < text.size(); ++length) {
        ExpectEnd(text.substr(0, length), kNone);
    }
    ExpectEnd(text + "\"\\x\x01,}", static_cast<std::ptrdiff_t>(text.size()) - 1);
}

TEST(JsonEndScanner, NestingLimitInsideMemberRuns)
{
    const std::size_t limit = zusdbg_kMaxJsonNesting;
    const struct {
        std::size_t depth;
        bool found;
    } cases[] = {{limit, true}, {limit + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string text;
        for (std::size_t i = 1; i < c.depth; ++i) text += "{" + Members(i % 3) + "\"n\":";
        text += "{\"a\":\"b\"}";
        for (std::size_t i = 1; i < c.depth; ++i) text += "}";
        ExpectEnd(text, c.found ? kLast : kNone);
    }
}

// Member-shaped texts with bytes changed at random: whatever the damage, both
// scans agree.
TEST(JsonEndScanner, AgreesWithTheReferenceOnDamagedMembers)
{
    const char alphabet[] = "\"\\:,{}[] \tux0-e1.\x01\x1f\x7f";
    std::mt19937 random(20261218);
    for (int round = 0; round < 20000; ++round) {
        std::string text = "{" + Members(random() % 9) + "\"z\":\"w\"}";
        for (unsigned changes = random() % 4; changes > 0; --changes) {
            text[random() % text.size()] = alphabet[random() % (sizeof alphabet - 1)];
        }
        ExpectSameEnd(text);
    }
}

}  // namespace
