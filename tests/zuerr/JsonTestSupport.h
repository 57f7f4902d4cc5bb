// Helpers shared by the zuerr tests: an owning record, the buffer invariant
// as an assertion, and a parser for the writer's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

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

inline ::testing::AssertionResult HoldsBufferInvariant(const zuerr_ErrorRecord& record) {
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

// The writer passes bytes 0x80-0xFF through unchanged, which is right for
// JSON text in any ASCII-compatible encoding but is not always valid UTF-8,
// and nlohmann rejects invalid UTF-8. Reading every byte as Latin-1 and
// re-encoding it as UTF-8 maps each byte >= 0x80 to a two-byte sequence with
// no ASCII in it, and leaves ASCII alone. The map is injective and keeps every
// byte that JSON syntax and escaping look at, so a widened text parses to the
// widened names and values exactly when the original text holds exactly the
// original bytes. Expected strings go through Widen as well.
inline std::string Widen(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Parses the writer's text with member order kept; a text that is not JSON
// fails the parse (nlohmann throws parse_error).
inline nlohmann::ordered_json ParseWritten(const char* text) {
    return nlohmann::ordered_json::parse(Widen(text));
}

// Every byte value 0x01-0xFF once, in order.
inline std::string AllNonNulBytes() {
    std::string bytes;
    for (int b = 1; b <= 0xFF; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

}  // namespace zuerr_test
