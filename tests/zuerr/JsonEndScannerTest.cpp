#include "zuerr/JsonEndScanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "zuerr/VarLine.h"

namespace {

constexpr std::ptrdiff_t kNone = -1;
constexpr std::ptrdiff_t kLast = -2;  // the text's last byte

// The scan's closing bracket offset, or kNone, found in an exactly sized
// heap copy, so that the sanitizer sees any read past the NUL.
std::ptrdiff_t EndOf(const std::string& text)
{
    const auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    const char* end = zuerr::FindJsonEnd(copy.get());
    return end != nullptr ? end - copy.get() : kNone;
}

void ExpectEnd(const std::string& text, std::ptrdiff_t expected)
{
    const std::ptrdiff_t position =
        expected == kLast ? static_cast<std::ptrdiff_t>(text.size()) - 1 : expected;
    EXPECT_EQ(EndOf(text), position) << ::testing::PrintToString(text);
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

// Every escape, control byte and string end, inside a value between other
// members: what a string may hold, and where it ends.
TEST(JsonEndScanner, WhatAStringMayHold)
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
        {"\x7f\xc3\xa9\xff:,{}[]", true},
        {"\",\"x\":\"", true},
        {"\" , \"x\" : \"", true},
        {"\\", false},
        {"\\u00g9", false},
        {"\\u12", false},
        {"\\x", false},
        {"\\U0041", false},
        {"\\\x01", false},
        {"\x01", false},
        {"\x1f", false},
        {"\t", false},
        {"\"x", false},
        {"\",1,\"", false},
        {"\":\"", false},
    };
    const std::string tail = Members(4) + "\"z\":\"w\"}";
    for (const auto& c : cases) {
        const std::string text = "{\"p\":\"v\",\"k\":\"a" + std::string(c.inserted) + "q\"," + tail;
        ExpectEnd(text, c.valid ? kLast : kNone);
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

TEST(JsonEndScanner, NestingLimitWithMembersAtEveryLevel)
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

// Up to three bytes of text changed, inserted or removed at random, from
// bytes that matter to the grammar.
void Damage(std::string& text, std::mt19937& random)
{
    const char alphabet[] = "\"\\:,{}[] \t\n\f\vuxefbt/\x01\x1f\x7f";
    for (unsigned changes = random() % 4; changes > 0; --changes) {
        const std::size_t at = random() % text.size();
        const char c = alphabet[random() % (sizeof alphabet - 1)];
        switch (random() % 3) {
        case 0:
            text[at] = c;
            break;
        case 1:
            text.insert(at, 1, c);
            break;
        default:
            text.erase(at, 1);
        }
    }
}

// Member-shaped texts, damaged, against a strict JSON parser. Without
// digits, minus signs and the letter d, neither a number nor a surrogate
// escape can arise, which are where the scan's grammar is looser than strict
// JSON's; the nesting stays far below the limit. So the scan finds an end
// followed by nothing but whitespace exactly when the parser accepts the text.
TEST(JsonEndScanner, AgreesWithAStrictParserOnDamagedMembers)
{
    std::mt19937 random(20261218);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = "{";
        for (std::size_t i = random() % 9; i > 0; --i) {
            text += "\"m" + std::string(i, 'q') + "\":\"v" + std::string(i * 5, 'x') + "\",";
        }
        text += "\"z\":[\"w\",{}]}";
        Damage(text, random);  // at most three removals: text stays non-empty
        const std::ptrdiff_t end = EndOf(text);
        const bool endsText =
            end != kNone && text.find_first_not_of(" \t\n\r", static_cast<std::size_t>(end) + 1) ==
                                std::string::npos;
        const bool strict = (text[0] == '{' || text[0] == '[') && nlohmann::json::accept(text);
        EXPECT_EQ(endsText, strict) << ::testing::PrintToString(text);
        accepted += strict ? 1 : 0;
    }
    EXPECT_GT(accepted, 1000);  // the damage leaves enough texts valid to tell
}

}  // namespace
