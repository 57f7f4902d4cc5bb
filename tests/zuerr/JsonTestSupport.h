// Helpers shared by the zuerr tests: an owning record, the buffer invariant
// as an assertion, and a parser for the writer's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/zuerr/Latin1.h"
#include "zuerr/ErrorRecord.h"

namespace zuerr_test {

// Owns one record and releases its buffer through the record's own function.
struct ScopedRecord {
    ScopedRecord() = default;
    explicit ScopedRecord(zuerr_ReallocJsonFn fn) { record.reallocJson = fn; }
    ScopedRecord(const ScopedRecord&) = delete;
    ScopedRecord& operator=(const ScopedRecord&) = delete;
    ~ScopedRecord() { zuerr_Release(&record); }

    zuerr_ErrorRecord* get() { return &record; }
    std::string text() const { return record.json != nullptr ? record.json : "<no buffer>"; }

    zuerr_ErrorRecord record = zuerr_EmptyRecord();
};

inline ::testing::AssertionResult HoldsBufferInvariant(const zuerr_ErrorRecord& record)
{
    if (record.json == nullptr || record.capacity < 2) {
        return ::testing::AssertionFailure() << "no buffer";
    }
    const char* end = static_cast<const char*>(std::memchr(record.json, '\0', record.capacity - 1));
    if (end == nullptr) {
        return ::testing::AssertionFailure() << "text not terminated before the last byte";
    }
    for (const char* p = end; p < record.json + record.capacity - 1; ++p) {
        if (*p != '\0') {
            return ::testing::AssertionFailure() << "non-zero byte at " << (p - record.json);
        }
    }
    if (record.json[record.capacity - 1] != 'J') {
        return ::testing::AssertionFailure() << "sentinel missing";
    }
    return ::testing::AssertionSuccess();
}

// Parses the writer's text with member order kept; a text that is not JSON
// fails the parse (nlohmann throws parse_error).
inline nlohmann::ordered_json ParseWritten(const char* text)
{
    return nlohmann::ordered_json::parse(Widen(text));
}

// Every byte value 0x01-0xFF once, in order.
inline std::string AllNonNulBytes()
{
    std::string bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

}  // namespace zuerr_test
