// Fuzzes the JSON end scanner against a strict JSON parser.
//
// 1. The raw input, in an exactly sized heap block with its NUL, so that the
//    sanitizer catches any read past it. A found end is the closing bracket
//    that matches the first byte, and the text cut right after it still
//    ends there. A text the parser accepts, with its nesting within the
//    limit, ends at its last bracket. Where the text holds no digit, minus
//    sign or letter d, no number and no surrogate escape can arise, the
//    forms in which the scan's grammar is looser than strict JSON, so the
//    converse holds too: the scan ends the text only if the parser accepts it.
// 2. The same bytes shaped into an object of "name":"value" members, with
//    the names, values and the bytes between them taken from the input:
//    the same checks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzCheck.h"
#include "tests/zuerr/Latin1.h"
#include "zuerr/JsonEndScanner.h"
#include "zuerr/VarLine.h"

namespace {

std::unique_ptr<char[]> ExactCopy(const char* bytes, std::size_t size)
{
    auto copy = std::make_unique<char[]>(size + 1);
    std::memcpy(copy.get(), bytes, size);
    copy[size] = '\0';
    return copy;
}

// Enough opening brackets that the nesting could pass the limit.
bool MayNestTooDeep(const std::string& text)
{
    std::size_t opening = 0;
    for (const char c : text) {
        opening += c == '{' || c == '[' ? 1 : 0;
    }
    return opening > zusdbg_kMaxJsonNesting;
}

void CheckStrict(const std::string& text, const char* end, const char* begin)
{
    if ((text[0] != '{' && text[0] != '[') || MayNestTooDeep(text)) {
        return;
    }
    const bool endsText =
        end != nullptr && text.find_first_not_of(" \t\n\r", static_cast<std::size_t>(end - begin) +
                                                                1) == std::string::npos;
    const bool strict = nlohmann::json::accept(zuerr_test::Widen(text));
    if (strict) {
        FUZZ_CHECK(endsText);
    }
    if (text.find_first_of("0123456789-dD") == std::string::npos) {
        FUZZ_CHECK(endsText == strict);
    }
}

void CheckEnd(const char* bytes, std::size_t size)
{
    const auto copy = ExactCopy(bytes, size);
    const std::string text = copy.get();  // what the scan sees: up to the NUL
    const char* end = zuerr::FindJsonEnd(copy.get());
    if (text.empty()) {
        FUZZ_CHECK(end == nullptr);
        return;
    }
    if (end != nullptr) {
        FUZZ_CHECK(end > copy.get() && end < copy.get() + text.size());
        FUZZ_CHECK(*end == (text[0] == '{' ? '}' : ']'));
        const std::size_t prefix = static_cast<std::size_t>(end - copy.get()) + 1;
        const auto cut = ExactCopy(copy.get(), prefix);
        FUZZ_CHECK(zuerr::FindJsonEnd(cut.get()) == cut.get() + prefix - 1);
    }
    CheckStrict(text, end, copy.get());
}

// Mostly the separators of a member run, sometimes bytes that break it.
std::string Separator(FuzzedDataProvider& in, const char* usual)
{
    return in.ConsumeIntegralInRange<int>(0, 7) != 0 ? usual : in.ConsumeRandomLengthString(4);
}

std::string MemberShaped(FuzzedDataProvider& in)
{
    std::string text = "{";
    const int members = in.ConsumeIntegralInRange<int>(0, 64);
    for (int i = 0; i < members && in.remaining_bytes() > 0; ++i) {
        text += i == 0 ? "\"" : Separator(in, ",\"");
        text += in.ConsumeRandomLengthString(24);
        text += Separator(in, "\":\"");
        text += in.ConsumeRandomLengthString(80);
        text += "\"";
    }
    return text + in.ConsumeRandomLengthString(8) + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    CheckEnd(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider in(data, size);
    const std::string shaped = MemberShaped(in);
    CheckEnd(shaped.data(), shaped.size());
    return 0;
}
