// Fuzzes the diagnostic line writer and the JSON end scanner.
//
// 1. The raw input, copied into an exactly sized heap block with its NUL, goes
//    through zusdbg_FindJsonEnd: the sanitizer catches any read past the NUL,
//    and a found end must be a closing bracket that the text cut right after
//    it still ends at.
// 2. The same bytes drive a record built through the growing writer (or,
//    for string members, zuerr_AppendString) from chosen names, values and
//    integers. After every member the buffer keeps its invariant, the scanner
//    ends the text at the writer's cursor, and an in-place write into a
//    snapshot of the buffer either fails leaving it byte for byte as it was
//    or produces the same text. At the end the text parses back to exactly
//    the members written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzCheck.h"
#include "tests/zuerr/Latin1.h"
#include "zuerr/ErrorRecord.h"
#include "zuerr/VarLine.h"

namespace {

using Json = nlohmann::ordered_json;
using Member = std::pair<std::string, Json>;  // name empty for array elements

std::unique_ptr<char[]> ExactCopy(const char* bytes, std::size_t size)
{
    auto copy = std::make_unique<char[]>(size + 1);
    std::memcpy(copy.get(), bytes, size);
    copy[size] = '\0';
    return copy;
}

void ScanRawInput(const uint8_t* data, std::size_t size)
{
    const auto text = ExactCopy(reinterpret_cast<const char*>(data), size);
    const char* end = zusdbg_FindJsonEnd(static_cast<const char*>(text.get()));
    if (end == nullptr) {
        return;
    }
    FUZZ_CHECK(end >= text.get() && end < text.get() + std::strlen(text.get()));
    FUZZ_CHECK(*end == '}' || *end == ']');
    const std::size_t prefix = static_cast<std::size_t>(end - text.get()) + 1;
    const auto cut = ExactCopy(text.get(), prefix);
    FUZZ_CHECK(zusdbg_FindJsonEnd(static_cast<const char*>(cut.get())) == cut.get() + prefix - 1);
}

struct OwnedRecord {
    OwnedRecord() = default;
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    ~OwnedRecord() { zuerr_Release(&record); }
    zuerr_ErrorRecord record = zuerr_EmptyRecord();
};

void CheckInvariant(const zuerr_ErrorRecord& record, const char* cursor)
{
    FUZZ_CHECK(record.json != nullptr && record.capacity >= 512);
    const std::size_t length = std::strlen(record.json);
    FUZZ_CHECK(length + 2 <= record.capacity);
    for (std::size_t i = length; i + 1 < record.capacity; ++i) {
        FUZZ_CHECK(record.json[i] == '\0');
    }
    FUZZ_CHECK(record.json[record.capacity - 1] == 'J');
    FUZZ_CHECK(cursor == record.json + length - 1);
    FUZZ_CHECK(zusdbg_FindJsonEnd(record.json) == cursor);
}

// The members of the top-level container, in text order.
std::vector<Member> ParseMembers(const char* text, bool inObject)
{
    std::vector<Member> members;
    const auto collect = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth != 1) {
            return true;
        }
        if (event == Json::parse_event_t::key) {
            members.emplace_back(parsed.get<std::string>(), nullptr);
        } else if (event == Json::parse_event_t::value) {
            if (!inObject) {
                members.emplace_back(std::string(), nullptr);
            }
            members.back().second = parsed;
        }
        return true;
    };
    static_cast<void>(Json::parse(zuerr_test::Widen(text), collect));
    return members;
}

// One member written twice: in place into an exact copy of the buffer, then
// through the growing writer.
template <typename Write>
void WriteMember(zuerr_ErrorRecord& record, zusdbg_VarLineToBuffer& line, Write write)
{
    std::vector<char> snapshot(record.json, record.json + record.capacity);
    const std::vector<char> before = snapshot;
    char* inPlace = write(snapshot.data() + (line.cursor - record.json));

    FUZZ_CHECK(write(&line) != nullptr);
    CheckInvariant(record, line.cursor);
    if (inPlace == nullptr) {
        FUZZ_CHECK(snapshot == before);
    } else {
        FUZZ_CHECK(std::strcmp(snapshot.data(), record.json) == 0);
    }
}

// Values are repeated so that a member can outgrow the buffer several times.
std::string ConsumeValue(FuzzedDataProvider& in)
{
    const std::string unit = in.ConsumeRandomLengthString(64);
    const std::size_t repeat = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    std::string value;
    for (std::size_t i = 0; i < repeat; ++i) {
        value += unit.c_str();  // NOLINT(readability-redundant-string-cstr): cut at a NUL
    }
    return value;
}

void BuildThroughWriter(FuzzedDataProvider& in)
{
    static const char* const kStarts[] = {"{}", "{ }", "{\t\r\n }", "[]", "[ ]"};
    const char* start = kStarts[in.ConsumeIntegralInRange<std::size_t>(0, 4)];
    const bool inObject = start[0] == '{';
    OwnedRecord owner;
    zuerr_ErrorRecord& record = owner.record;
    zusdbg_VarLineToBuffer line{};
    line.cursor = zuerr_SetJson(&record, start);
    line.handler = zuerr_GrowHandler(&record);
    FUZZ_CHECK(line.cursor != nullptr);

    std::vector<Member> expected;
    for (int count = 0; count < 48 && in.remaining_bytes() > 0; ++count) {
        const int kind = in.ConsumeIntegralInRange<int>(0, inObject ? 2 : 1);
        const std::string nameBytes =
            // NOLINTNEXTLINE(readability-redundant-string-cstr): cut at a NUL, as C reads it
            inObject ? std::string(in.ConsumeRandomLengthString(32).c_str()) : "";
        const char* name = inObject ? nameBytes.c_str() : nullptr;
        if (kind == 0) {
            const std::string value = ConsumeValue(in);
            if (inObject && in.ConsumeBool()) {
                // Through the record, which knows where its buffer ends.
                line.cursor = zuerr_AppendString(&record, line.cursor, name, value.c_str());
                FUZZ_CHECK(line.cursor != nullptr);
                CheckInvariant(record, line.cursor);
            } else {
                WriteMember(record, line, [&](auto target) {
                    return zusdbg_WriteStringMember(target, name, value.c_str());
                });
            }
            expected.emplace_back(zuerr_test::Widen(nameBytes), zuerr_test::Widen(value));
        } else if (kind == 1) {
            const int32_t value = in.ConsumeIntegral<int32_t>();
            WriteMember(record, line,
                        [&](auto target) { return zusdbg_WriteIntMember(target, name, value); });
            expected.emplace_back(zuerr_test::Widen(nameBytes), value);
        } else {
            const std::string file = ConsumeValue(in);
            const int32_t lineNo = in.ConsumeIntegral<int32_t>();
            // NOLINTNEXTLINE(readability-redundant-string-cstr): cut at a NUL, as C reads it
            const std::string component = in.ConsumeRandomLengthString(32).c_str();
            const bool withComponent = in.ConsumeBool();
            FUZZ_CHECK(zusdbg_WriteLocation(&line, file.c_str(), lineNo,
                                            withComponent ? component.c_str() : nullptr));
            CheckInvariant(record, line.cursor);
            expected.emplace_back("file", zuerr_test::Widen(file));
            expected.emplace_back("line", lineNo);
            if (withComponent) {
                expected.emplace_back("component", zuerr_test::Widen(component));
            }
        }
    }
    FUZZ_CHECK(ParseMembers(record.json, inObject) == expected);

    // The writer's text is one container, so it can be set into another record.
    OwnedRecord other;
    FUZZ_CHECK(zuerr_SetJson(&other.record, record.json) ==
               other.record.json + std::strlen(record.json) - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ScanRawInput(data, size);
    FuzzedDataProvider in(data, size);
    BuildThroughWriter(in);
    return 0;
}
