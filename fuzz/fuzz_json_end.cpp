// Fuzzes the JSON end scanner against the plain reference of the tests.
//
// 1. The raw input, in an exactly sized heap block with its NUL, so that the
//    sanitizer catches any read past it: the reference and every path of
//    the scanner must find the same end.
// 2. The same bytes shaped into an object of "name":"value" members, the
//    shape the scanner skips in blocks, with the names, values and the bytes
//    between them taken from the input: again the same end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "tests/zuerr/JsonEndReference.h"
#include "zuerr/JsonEndScanner.h"

namespace {

void ExpectSameEnd(const char* bytes, std::size_t size)
{
    const auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), bytes, size);
    text[size] = '\0';
    const char* reference = zuerr_test::JsonEndReference::Find(text.get());
    FUZZ_CHECK(zuerr::FindJsonEnd(text.get()) == reference);
    for (const zuerr::JsonScanPath path :
         {zuerr::JsonScanPath::kBaseline, zuerr::JsonScanPath::kAvx2}) {
        FUZZ_CHECK(zuerr::FindJsonEnd(text.get(), path) == reference);
    }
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
    ExpectSameEnd(reinterpret_cast<const char*>(data), size);
    FuzzedDataProvider in(data, size);
    const std::string shaped = MemberShaped(in);
    ExpectSameEnd(shaped.data(), shaped.size());
    return 0;
}
