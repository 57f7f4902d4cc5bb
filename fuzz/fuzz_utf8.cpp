// libFuzzer target for the UTF-8/wide conversions of zu/core.
//
// The input, copied into a heap block of exactly its size (so that
// AddressSanitizer reports any read outside [first, last)), is judged by the
// bit-by-bit reference decoder of the tests:
//  - valid: every decoding form agrees with the reference and with the code
//    point count, and decode + encode gives the bytes back byte for byte;
//  - invalid: every decoding form throws InvalidSequence, and nothing else.
// The same bytes, read as 32-bit units, also drive the encoder against the
// reference encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/zu/core/Utf8Reference.h"
#include "zu/core/Exception.h"
#include "zu/core/StringBase.h"
#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

namespace zc = zu::core;
namespace ex = zu::core::exception;

void Check(bool condition)
{
    if (!condition) std::abort();
}

// Runs f and reports whether it threw InvalidSequence; any other exception
// escapes and ends the run as a finding.
template <class F>
bool ThrowsInvalidSequence(F f)
{
    try {
        f();
    } catch (const ex::InvalidSequence&) {
        return true;
    }
    return false;
}

void FuzzDecode(const char* first, std::size_t size)
{
    const char* last = first + size;
    const utf8ref::Decoded ref =
        utf8ref::Decode(reinterpret_cast<const unsigned char*>(first), size);

    std::wstring wide;
    std::size_t count = 0;
    const bool stringThrew = ThrowsInvalidSequence([&] { zc::Utf8ToWide(first, size, wide); });
    const bool countThrew =
        ThrowsInvalidSequence([&] { count = zc::CountUtf8CodePoints(first, last); });
    Check(stringThrew == !ref.valid);
    Check(countThrew == !ref.valid);

    // Sequence by sequence with the exact end; the first failure position
    // must throw in both modes.
    {
        const auto* p = reinterpret_cast<const unsigned char*>(first);
        const auto* end = reinterpret_cast<const unsigned char*>(last);
        std::size_t index = 0;
        bool threw = false;
        while (p != end) {
            int32_t value = 0;
            int length = 0;
            if (ThrowsInvalidSequence(
                    [&] { length = zc::DecodeUtf8Sequence(p, end, &value, true); })) {
                Check(
                    ThrowsInvalidSequence([&] { zc::DecodeUtf8Sequence(p, end, &value, false); }));
                threw = true;
                break;
            }
            Check(value == 0);
            Check(length >= 1 && length <= 6 && length <= end - p);
            Check(zc::DecodeUtf8Sequence(p, end, &value, false) == length);
            Check(index < ref.units.size() || !ref.valid);
            if (ref.valid) Check(static_cast<uint32_t>(value) == ref.units[index]);
            ++index;
            p += length;
        }
        Check(threw == !ref.valid);
    }

    // Range form into an exactly sized heap buffer.
    const std::size_t n = ref.valid ? ref.units.size() : size;
    std::unique_ptr<wchar_t[]> units(new wchar_t[n == 0 ? 1 : n]);
    std::size_t decoded = 0;
    const bool rangeThrew = ThrowsInvalidSequence(
        [&] { decoded = zc::Utf8ToWide(first, last, units.get(), units.get() + n); });
    Check(rangeThrew == !ref.valid);
    if (!ref.valid) return;

    Check(count == ref.units.size());
    Check(decoded == ref.units.size());
    Check(wide.size() == ref.units.size());
    for (std::size_t i = 0; i < n; ++i) {
        Check(static_cast<uint32_t>(wide[i]) == ref.units[i]);
        Check(static_cast<uint32_t>(units[i]) == ref.units[i]);
    }
    if (n > 0) {
        // One unit short: overflow after writing n - 1 units.
        bool overflowed = false;
        try {
            zc::Utf8ToWide(first, last, units.get(), units.get() + n - 1);
        } catch (const ex::BufferOverflow&) {
            overflowed = true;
        }
        Check(overflowed);
    }

    // Back to bytes: exactly sized output, byte for byte.
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    Check(zc::Utf8EncodedLength(wide.data(), wide.data() + wide.size(), SIZE_MAX) == size);
    const std::size_t written =
        zc::WideToUtf8(wide.data(), wide.data() + wide.size(), bytes.get(), bytes.get() + size);
    Check(written == size);
    Check(size == 0 || std::memcmp(bytes.get(), first, size) == 0);
    zc::WideString ws;
    ws.assign(wide.data(), wide.size());
    std::string again;
    zc::WideToUtf8(ws, again);
    Check(again.size() == size && (size == 0 || std::memcmp(again.data(), first, size) == 0));
}

void FuzzEncode(const uint8_t* data, std::size_t size)
{
    const std::size_t n = size / sizeof(uint32_t);
    std::vector<uint32_t> cps(n);
    if (n != 0) std::memcpy(cps.data(), data, n * sizeof(uint32_t));
    std::unique_ptr<wchar_t[]> units(new wchar_t[n == 0 ? 1 : n]);
    for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<wchar_t>(cps[i]);

    const std::string expected = utf8ref::Encode(cps);
    const std::size_t length = zc::Utf8EncodedLength(units.get(), units.get() + n, SIZE_MAX);
    Check(length == expected.size());
    std::unique_ptr<char[]> out(new char[length == 0 ? 1 : length]);
    const std::size_t written =
        zc::WideToUtf8(units.get(), units.get() + n, out.get(), out.get() + length);
    Check(written == length &&
          (length == 0 || std::memcmp(out.get(), expected.data(), length) == 0));
    if (length > 0) {
        bool overflowed = false;
        try {
            zc::WideToUtf8(units.get(), units.get() + n, out.get(), out.get() + length - 1);
        } catch (const ex::BufferOverflow&) {
            overflowed = true;
        }
        Check(overflowed);
    }
    // The encoder's output is always valid UTF-8 and decodes to the units,
    // with "?" for those that have no encoding.
    std::wstring back;
    zc::Utf8ToWide(expected.data(), expected.size(), back);
    Check(back.size() == n);
    for (std::size_t i = 0; i < n; ++i) {
        Check(static_cast<uint32_t>(back[i]) == (cps[i] > 0x7FFFFFFFu ? uint32_t{'?'} : cps[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Exactly sized heap copy: a read one byte past the end is a finding.
    std::unique_ptr<char[]> copy(new char[size]);
    if (size != 0) std::memcpy(copy.get(), data, size);
    FuzzDecode(copy.get(), size);
    FuzzEncode(data, size);
    return 0;
}
