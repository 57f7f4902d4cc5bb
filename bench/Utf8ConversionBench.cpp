// Throughput of the conversions every library call pays for, side by side
// with their peers in the same binary: glibc iconv ("UTF-8" <-> "WCHAR_T",
// descriptor opened once), the U8_NEXT / U8_APPEND loops of ICU's utf8.h
// (header-only macros) and memcpy of the result as the ceiling.
//
// The figures use the string forms the system client calls, into a string
// reused across iterations. The 1 MiB peers only run their conversion loop
// into a preallocated buffer, which is the least they can do; the short-name
// peers also build the string, as a caller of iconv has to.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zu/core/Utf8ToWide.h"
#include "zu/core/WideToUtf8.h"

namespace {

// Size of the large texts in bytes. The functions take it from here; Arg(kLarge) on their
// registrations only adds it to the row's name.
constexpr std::size_t kLarge = 1 << 20;

std::string AsciiText(std::size_t bytes)
{
    static const char kWords[] = "horlo://localhost/system PXI1Slot3 timing module sync ";
    std::string text;
    while (text.size() < bytes) text += kWords;
    // The phrase is ASCII throughout, so the cut can't split a character.
    text.resize(bytes);
    return text;
}

void AppendCodePoint(std::string& text, uint32_t cp)
{
    char bytes[6];
    // The result is used as a length, so cp must be a code point the encoder accepts; MixedText
    // passes none above U+1F63F and no surrogate.
    const int n = zu::core::EncodeUtf8CodePoint(bytes, bytes + sizeof bytes, cp, false);
    text.append(bytes, static_cast<std::size_t>(n));
}

// Words separated by spaces: most are ASCII with a letter now and then
// replaced by an accented one, the rest are whole words of Greek, Cyrillic,
// CJK or emoji. About 30 % of the code points are not ASCII.
std::string MixedText(std::size_t bytes)
{
    // The fixed seed and a plain remainder give the same text in every run and with every standard
    // library; the standard's distributions may differ between libraries.
    std::mt19937 random(20261218);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::string text;
    while (text.size() < bytes) {
        // Words have 2 to 9 code points, 5.5 on average, plus one separator. About 28 % non-ASCII
        // words and a tenth of the other 72 % make 35.2 % of the letters, and 5.5 / 6.5 of that is
        // the 30 % promised above.
        const uint32_t length = 2 + below(8);
        // Drawn once per word, so that a word keeps to one script: of 100 values 72 give Latin, 12
        // Greek, 9 Cyrillic, 6 CJK and 1 emoji.
        const uint32_t kind = below(100);
        for (uint32_t i = 0; i < length; ++i) {
            if (kind < 72) {
                if (below(100) < 10) {
                    // Two bytes in UTF-8, as are Greek and Cyrillic; CJK takes three and emoji
                    // four, so sequences of every length occur.
                    AppendCodePoint(text, 0xE0 + below(0x20));  // Latin-1 letters
                } else {
                    text.push_back(static_cast<char>('a' + below(26)));
                }
            } else if (kind < 84) {
                AppendCodePoint(text, 0x3B1 + below(24));  // Greek
            } else if (kind < 93) {
                AppendCodePoint(text, 0x430 + below(32));  // Cyrillic
            } else if (kind < 99) {
                AppendCodePoint(text, 0x4E00 + below(0x5000));  // CJK
            } else {
                AppendCodePoint(text, 0x1F600 + below(0x40));  // emoji
            }
        }
        text.push_back(below(10) == 0 ? '/' : ' ');
    }
    // Cut at a sequence boundary.
    text.resize(zu::core::detail::Utf8CutLength(text.data(), text.size(), bytes));
    return text;
}

std::string Text(bool mixed)
{
    return mixed ? MixedText(kLarge) : AsciiText(kLarge);
}

// Used to prepare input and to check it, outside the timed loops.
std::wstring Decoded(const std::string& text)
{
    std::wstring wide;
    zu::core::Utf8ToWide(text.data(), text.size(), wide);
    return wide;
}

double NonAsciiShare(const std::wstring& wide)
{
    std::size_t n = 0;
    // Counts elements of the wide string, which are whole code points with Linux's 32-bit wchar_t.
    // The cast keeps a negative wchar_t from passing for ASCII.
    for (wchar_t c : wide) n += static_cast<uint32_t>(c) > 0x7Fu ? 1 : 0;
    return wide.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(wide.size());
}

// The short-name sets: device names and system URLs the plug-in converts.
enum class Names {
    ascii,  // all ASCII, 10 to 60 bytes
    mixed,  // 10 to 60 bytes, each with accented Latin letters or CJK
    dense,  // 20 to 45 bytes of accented Latin, Greek, Cyrillic and CJK,
            // at least a third of each name's code points non-ASCII
};

// Whether every dense name has the size and share its rows promise.
bool DenseAsPromised(const std::vector<std::string>& names)
{
    // The size is in UTF-8 bytes, the share in code points: the first dense name has 32 bytes and
    // 19 code points, 13 of them Greek, and 3 * 13 / 19 is about 2.05.
    return std::all_of(names.begin(), names.end(), [](const std::string& name) {
        return name.size() >= 20 && name.size() <= 45 && 3 * NonAsciiShare(Decoded(name)) >= 1.0;
    });
}

// Each set holds ten names, so the rows of the three sets do the same number of conversions per
// iteration.
std::vector<std::string> ShortNames(Names set)
{
    static const char* const kAscii[] = {
        "SyncCard-7",
        "horlo://localhost/system",
        "PXI1Slot3/TimingModule",
        "horlo://lab-rack-07/system",
        "TimingEngine_Chassis4_Slot12",
        "horlo://192.168.17.42/system",
        "GPS-Disciplined-Oscillator-1",
        "horlo://build-farm-node-113/system",
        "horlo://timing-rack-12.lab.example.net/system",
        "horlo://sync-cluster-node-04.metrology.example.org/system",
    };
    static const char* const kMixed[] = {
        "SyncCard-Zeitgeber-Süd",       "horlo://prüfstand-2/system",
        "horlo://café-réseau/system",   "Señal-Sincronización-3",
        "Générateur-d’horloge-Öst",     "horlo://東京-lab/system",
        "時刻同期モジュール",           "PXI1Slot3/タイミング",
        "horlo://北京实验室-07/system", "horlo://zürich-büro-messtechnik.example.ch/system",
    };
    static const char* const kDense[] = {
        "Χρονομετρητής-Slot3",         "horlo://αθήνα-εργαστήριο/sys", "Таймер-синхронизации-4",
        "horlo://москва-лаб/system",   "時刻同期-PXI1Slot3-東京",      "horlo://北京实验室-07/系统",
        "Générateur-Öst-Ωρολόι-Часы",  "Синхро-Zürich-Ω-時計",         "Café-Réseau-Ελλάδα-Сеть",
        "Modul-Süd/Ρολόι/Часы/時計-2",
    };
    switch (set) {
    case Names::ascii:
        return std::vector<std::string>(std::begin(kAscii), std::end(kAscii));
    case Names::mixed:
        return std::vector<std::string>(std::begin(kMixed), std::end(kMixed));
    // Leaves the switch for the return below, which gives the function a result on every path.
    case Names::dense:
        break;
    }
    return std::vector<std::string>(std::begin(kDense), std::end(kDense));
}

// The names of a set, or none (with the benchmark skipped) when the dense
// set has drifted from what its rows promise.
std::vector<std::string> ShortNamesFor(benchmark::State& state, Names set)
{
    std::vector<std::string> names = ShortNames(set);
    if (set == Names::dense && !DenseAsPromised(names)) {
        // Skipping before the loop makes it run no iteration, so callers need no check of their
        // own and go on with an empty set.
        state.SkipWithError("a dense name is not 20 to 45 bytes with a third non-ASCII");
        names.clear();
    }
    return names;
}

// Owns one conversion descriptor; it can't be copied, because two owners would close it twice.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : cd_(iconv_open(to, from))
    {
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts [in, in + inBytes) into out and returns the bytes written, or
    // -1 when iconv refuses.
    long Convert(const void* in, std::size_t inBytes, void* out, std::size_t outBytes)
    {
        // With null buffers iconv returns the descriptor to its initial state, so that nothing is
        // carried over from an earlier or failed conversion.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(static_cast<const char*>(in));
        char* dst = static_cast<char*>(out);
        const std::size_t room = outBytes;
        // iconv moves src and dst and lowers both counts as it goes. It fails on ill-formed or
        // truncated input and also when out is too small; a failure can leave out partly written.
        if (iconv(cd_, &src, &inBytes, &dst, &outBytes) == static_cast<std::size_t>(-1)) {
            return -1;
        }
        // For 24 ASCII bytes into 64 wide characters, 256 bytes of room shrink to 160, and the
        // result is 96.
        return static_cast<long>(room - outBytes);
    }

private:
    iconv_t cd_;
};

// ---- UTF-8 to wide ----

void BM_Utf8ToWide(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    std::wstring out;
    for (auto _ : state) {
        zu::core::Utf8ToWide(text.data(), text.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // out still holds the last conversion, the same in every iteration.
    state.counters["non_ascii_share"] = NonAsciiShare(out);
    // Every row of the large texts, in either direction, counts the text's UTF-8 bytes, so their
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWide, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Utf8ToWide, mixed, true)->Arg(kLarge);

void BM_Utf8ToWideIconv(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    // A code point takes at least one UTF-8 byte, so one wide character per byte is always enough.
    std::vector<wchar_t> out(text.size());
    Iconv cd("WCHAR_T", "UTF-8");
    for (auto _ : state) {
        if (cd.Convert(text.data(), text.size(), out.data(), out.size() * sizeof(wchar_t)) < 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWideIconv, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Utf8ToWideIconv, mixed, true)->Arg(kLarge);

void BM_Utf8ToWideIcu(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t n = static_cast<int32_t>(text.size());
    std::vector<wchar_t> out(text.size());
    for (auto _ : state) {
        wchar_t* o = out.data();
        int32_t i = 0;
        bool failed = false;
        while (i < n) {
            UChar32 c;
            // Moves i past one sequence, and makes c negative if it is ill-formed.
            U8_NEXT(s, i, n, c);
            // Failures are gathered and looked at once after the pass, which keeps a branch on
            // failure out of the loop.
            failed |= c < 0;
            *o++ = static_cast<wchar_t>(c);
        }
        if (failed) {
            state.SkipWithError("ill-formed text");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWideIcu, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_Utf8ToWideIcu, mixed, true)->Arg(kLarge);

void BM_Utf8ToWideMemcpy(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    const std::wstring wide = Decoded(text);
    std::vector<wchar_t> out(wide.size());
    for (auto _ : state) {
        // Copies the wide result, four bytes for each ASCII byte on Linux: 1 MiB of text means 4
        // MiB copied, though the rate counts 1 MiB.
        std::memcpy(out.data(), wide.data(), wide.size() * sizeof(wchar_t));
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler take the copied bytes as read; it might otherwise drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWideMemcpy, ascii, false)->Arg(kLarge);

// ---- wide to UTF-8 ----

void BM_WideToUtf8(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    const std::wstring wide = Decoded(text);
    std::string out;
    for (auto _ : state) {
        // Takes no length, so the input ends at its terminator; the texts hold no zero character
        // that would cut it short.
        zu::core::WideToUtf8(wide.c_str(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["non_ascii_share"] = NonAsciiShare(wide);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_WideToUtf8, mixed, true)->Arg(kLarge);

void BM_WideToUtf8Iconv(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    const std::wstring wide = Decoded(text);
    // wide was decoded from text, so encoding it again needs just text.size() bytes; with less
    // room Convert would return -1.
    std::vector<char> out(text.size());
    Iconv cd("UTF-8", "WCHAR_T");
    for (auto _ : state) {
        if (cd.Convert(wide.data(), wide.size() * sizeof(wchar_t), out.data(), out.size()) < 0) {
            state.SkipWithError("iconv failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8Iconv, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_WideToUtf8Iconv, mixed, true)->Arg(kLarge);

void BM_WideToUtf8Icu(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    const std::wstring wide = Decoded(text);
    std::vector<uint8_t> out(text.size());
    const int32_t capacity = static_cast<int32_t>(out.size());
    for (auto _ : state) {
        uint8_t* s = out.data();
        int32_t i = 0;
        UBool failed = false;
        // U8_APPEND checks the room before each write and sets failed, rather than writing past
        // capacity or encoding an invalid code point.
        for (wchar_t c : wide) U8_APPEND(s, i, capacity, static_cast<UChar32>(c), failed);
        if (failed) {
            state.SkipWithError("U8_APPEND failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8Icu, ascii, false)->Arg(kLarge);
BENCHMARK_CAPTURE(BM_WideToUtf8Icu, mixed, true)->Arg(kLarge);

void BM_WideToUtf8Memcpy(benchmark::State& state, bool mixed)
{
    const std::string text = Text(mixed);
    std::vector<char> out(text.size());
    for (auto _ : state) {
        // text is already what the conversion would yield, so no wide string is needed.
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8Memcpy, ascii, false)->Arg(kLarge);

// ---- short names, one string per call ----

void BM_Utf8ToWideShort(benchmark::State& state, Names set)
{
    const std::vector<std::string> names = ShortNamesFor(state, set);
    std::wstring out;
    for (auto _ : state) {
        for (const std::string& name : names) {
            zu::core::Utf8ToWide(name.data(), name.size(), out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // An item is one name: 3 iterations over ten names count 30.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWideShort, ascii, Names::ascii);
BENCHMARK_CAPTURE(BM_Utf8ToWideShort, mixed, Names::mixed);
BENCHMARK_CAPTURE(BM_Utf8ToWideShort, dense, Names::dense);

void BM_Utf8ToWideShortIconv(benchmark::State& state, Names set)
{
    const std::vector<std::string> names = ShortNamesFor(state, set);
    Iconv cd("WCHAR_T", "UTF-8");
    // Enough for the names, which have at most 60 bytes and so at most 60 code points; a longer
    // one could make Convert return -1.
    std::vector<wchar_t> scratch(64);
    std::wstring out;
    for (auto _ : state) {
        for (const std::string& name : names) {
            const long bytes = cd.Convert(name.data(), name.size(), scratch.data(),
                                          scratch.size() * sizeof(wchar_t));
            if (bytes < 0) {
                state.SkipWithError("iconv failed");
                // A break would leave only the loop over the names.
                return;
            }
            // Convert returns bytes, the string wants characters: 96 bytes are 24.
            out.assign(scratch.data(), static_cast<std::size_t>(bytes) / sizeof(wchar_t));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK_CAPTURE(BM_Utf8ToWideShortIconv, ascii, Names::ascii);
BENCHMARK_CAPTURE(BM_Utf8ToWideShortIconv, mixed, Names::mixed);
BENCHMARK_CAPTURE(BM_Utf8ToWideShortIconv, dense, Names::dense);

void BM_WideToUtf8Short(benchmark::State& state, Names set)
{
    std::vector<std::wstring> names;
    // Decoded ahead of the timing. A skipped dense set yields no names, and the timed loop doesn't
    // run.
    for (const std::string& name : ShortNamesFor(state, set)) names.push_back(Decoded(name));
    std::string out;
    for (auto _ : state) {
        for (const std::wstring& name : names) {
            zu::core::WideToUtf8(name.c_str(), out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8Short, ascii, Names::ascii);
BENCHMARK_CAPTURE(BM_WideToUtf8Short, mixed, Names::mixed);
BENCHMARK_CAPTURE(BM_WideToUtf8Short, dense, Names::dense);

void BM_WideToUtf8ShortIconv(benchmark::State& state, Names set)
{
    std::vector<std::wstring> names;
    for (const std::string& name : ShortNamesFor(state, set)) names.push_back(Decoded(name));
    Iconv cd("UTF-8", "WCHAR_T");
    // Names of at most 60 UTF-8 bytes fit with room to spare.
    std::vector<char> scratch(256);
    std::string out;
    for (auto _ : state) {
        for (const std::wstring& name : names) {
            // Goes by the string's length, where WideToUtf8 above reads up to the terminator.
            const long bytes = cd.Convert(name.data(), name.size() * sizeof(wchar_t),
                                          scratch.data(), scratch.size());
            if (bytes < 0) {
                state.SkipWithError("iconv failed");
                return;
            }
            out.assign(scratch.data(), static_cast<std::size_t>(bytes));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK_CAPTURE(BM_WideToUtf8ShortIconv, ascii, Names::ascii);
BENCHMARK_CAPTURE(BM_WideToUtf8ShortIconv, mixed, Names::mixed);
BENCHMARK_CAPTURE(BM_WideToUtf8ShortIconv, dense, Names::dense);

}  // namespace
