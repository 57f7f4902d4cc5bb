// libFuzzer target for the ASCII run fast path of the UTF-8/wide
// conversions, against the bit-by-bit reference decoder and encoder of the
// tests.
//
// The input is a small program that builds text with long ASCII runs, which
// is where the block paths run: a byte below 0x40 appends an ASCII run of
// that many bytes plus one, any other byte is appended as it is. The text
// (in an exactly sized heap block, so that AddressSanitizer reports reads
// past it) must decode as the reference says, into every form, and into a
// range of every size the units written and the exception raised must be
// those of sequence-by-sequence decoding, with nothing written past them.
// The reference's units, with a unit taken from the input now and then,
// drive the encoder the same way. From every offset of the text and of the
// units, the ASCII run copy must take exactly the ASCII units there, and
// write nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/zu/core/Utf8Reference.h"
#include "zu/core/AsciiRun.h"
#include "zu/core/Exception.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

namespace zc = zu::core;
namespace zd = zu::core::detail;
namespace ex = zu::core::exception;

constexpr wchar_t kGuardUnit = static_cast<wchar_t>(0x5A5A5A5A);
constexpr char kGuardByte = static_cast<char>(0xA5);

void Check(bool condition)
{
    if (!condition) std::abort();
}

std::string BuildText(const uint8_t* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0x40) {
            for (unsigned k = 0; k <= data[i]; ++k) text.push_back(static_cast<char>('a' + k % 26));
        } else {
            text.push_back(static_cast<char>(data[i]));
        }
    }
    return text;
}

// From every offset, over up to five blocks, CopyAsciiRun and
// CopyInnerAsciiRun copy the units up to the first that is not ASCII (or
// the end) and write nothing past them.
template <class In, class Out>
void CheckAsciiRuns(const In* first, std::size_t size)
{
    constexpr std::size_t kSpan = 80;
    const Out guard =
        sizeof(Out) == 1 ? static_cast<Out>(kGuardByte) : static_cast<Out>(kGuardUnit);
    std::vector<Out> out(kSpan + 1);
    for (std::size_t at = 0; at < size; ++at) {
        const In* p = first + at;
        const std::size_t n = std::min(size - at, kSpan);
        std::size_t ascii = 0;
        while (ascii != n && static_cast<uint32_t>(p[ascii]) <= 0x7Fu) ++ascii;
        for (const bool inner : {false, true}) {
            std::fill(out.begin(), out.end(), guard);
            const std::size_t copied = inner ? zd::CopyInnerAsciiRun(p, n, out.data())
                                             : zd::CopyAsciiRun(p, n, out.data());
            Check(copied == ascii);
            for (std::size_t i = 0; i < ascii; ++i) Check(out[i] == static_cast<Out>(p[i]));
            for (std::size_t i = ascii; i <= n; ++i) Check(out[i] == guard);
        }
    }
}

// Decodes into room units between guards: the units written and the
// exception raised must be those of sequence-by-sequence decoding.
void CheckRangeDecode(const char* first, const char* last, const utf8ref::Decoded& ref,
                      std::size_t validPrefix, const std::vector<uint32_t>& prefixUnits,
                      std::size_t room)
{
    std::vector<wchar_t> buffer(room + 2, kGuardUnit);
    wchar_t* out = buffer.data() + 1;
    std::size_t written;
    int outcome;  // 0 returned, 1 overflow, 2 invalid
    try {
        written = zc::Utf8ToWide(first, last, out, out + room);
        outcome = 0;
    } catch (const ex::BufferOverflow&) {
        written = room;
        outcome = 1;
    } catch (const ex::InvalidSequence&) {
        written = validPrefix;
        outcome = 2;
    }
    const std::size_t total = ref.valid ? ref.units.size() : validPrefix;
    Check(outcome == (ref.valid ? (room >= total ? 0 : 1) : (room <= total ? 1 : 2)));
    for (std::size_t i = 0; i < written; ++i) {
        Check(static_cast<uint32_t>(out[i]) == prefixUnits[i]);
    }
    for (std::size_t i = written; i < room + 1; ++i) Check(out[i] == kGuardUnit);
    Check(buffer[0] == kGuardUnit);
}

void FuzzDecode(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    const char* first = copy.get();
    const char* last = first + text.size();
    const utf8ref::Decoded ref =
        utf8ref::Decode(reinterpret_cast<const unsigned char*>(first), text.size());

    // Where sequence-by-sequence decoding stops on invalid text, found with
    // the scalar DecodeUtf8Sequence (which fuzz_utf8 holds to the reference)
    // and checked against the reference.
    std::vector<uint32_t> prefixUnits = ref.units;
    std::size_t validPrefix = ref.units.size();
    if (!ref.valid) {
        prefixUnits.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(first);
        const auto* end = reinterpret_cast<const unsigned char*>(last);
        while (p != end) {
            int32_t value = 0;
            try {
                p += zc::DecodeUtf8Sequence(p, end, &value, false);
            } catch (const ex::InvalidSequence&) {
                break;
            }
            prefixUnits.push_back(static_cast<uint32_t>(value));
        }
        validPrefix = prefixUnits.size();
        // The prefix itself must be what the reference makes of those bytes.
        const utf8ref::Decoded head =
            utf8ref::Decode(reinterpret_cast<const unsigned char*>(first),
                            static_cast<std::size_t>(reinterpret_cast<const char*>(p) - first));
        Check(head.valid && head.units == prefixUnits);
    }

    std::wstring wide = L"previous";
    bool threw = false;
    try {
        zc::Utf8ToWide(first, text.size(), wide);
    } catch (const ex::InvalidSequence&) {
        threw = true;
    }
    Check(threw == !ref.valid);
    if (ref.valid) {
        Check(wide.size() == ref.units.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            Check(static_cast<uint32_t>(wide[i]) == ref.units[i]);
        }
    }
    const std::size_t units = ref.valid ? ref.units.size() : validPrefix;
    for (std::size_t room :
         {std::size_t{0}, units / 2, units == 0 ? 0 : units - 1, units, units + 1, units + 17}) {
        CheckRangeDecode(first, last, ref, validPrefix, prefixUnits, room);
    }
}

void FuzzEncode(const std::string& text, const uint8_t* data, std::size_t size)
{
    const utf8ref::Decoded ref = utf8ref::Decode(text);
    std::vector<uint32_t> cps = ref.units;
    if (!ref.valid) {
        for (char c : text) cps.push_back(static_cast<unsigned char>(c));
    }
    // Now and then a unit straight from the input, of any value.
    for (std::size_t i = 0; i + 4 <= size && !cps.empty(); i += 29) {
        uint32_t unit;
        std::memcpy(&unit, data + i, sizeof unit);
        cps[unit % cps.size()] = unit;
    }
    std::wstring units;
    for (uint32_t cp : cps) units.push_back(static_cast<wchar_t>(cp));
    const std::string expected = utf8ref::Encode(cps);
    CheckAsciiRuns<wchar_t, char>(units.data(), units.size());

    Check(zc::Utf8EncodedLength(units.data(), units.data() + units.size(), SIZE_MAX) ==
          expected.size());
    zc::WideString ws;
    ws.assign(units.data(), units.size());
    std::string again = "previous";
    zc::WideToUtf8(ws, again);
    Check(again == expected);

    for (std::size_t room :
         {std::size_t{0}, expected.size() / 2, expected.size() - !expected.empty(), expected.size(),
          expected.size() + 7}) {
        std::size_t consumed = 0;
        const std::string fitting = utf8ref::EncodeWhatFits(cps, room, &consumed);
        std::vector<char> buffer(room + 2, kGuardByte);
        char* out = buffer.data() + 1;
        bool overflowed = false;
        std::size_t written = fitting.size();
        try {
            written = zc::WideToUtf8(units.data(), units.data() + units.size(), out, out + room);
        } catch (const ex::BufferOverflow&) {
            overflowed = true;
        }
        Check(overflowed == (consumed != cps.size()));
        Check(written == fitting.size() && std::memcmp(out, fitting.data(), written) == 0);
        for (std::size_t i = written; i < room + 1; ++i) Check(out[i] == kGuardByte);
        Check(buffer[0] == kGuardByte);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 1024) return 0;  // long enough for many blocks, short enough to stay fast
    const std::string text = BuildText(data, size);
    CheckAsciiRuns<unsigned char, wchar_t>(reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size());
    FuzzDecode(text);
    FuzzEncode(text, data, size);
    return 0;
}
