// Fuzzes the plug-in's notification sink as the library calls it.
//
// The input scripts one Notify: the context and enumerator (either may be
// null), the event kind, and each Next of the enumerator: its status and the
// string it hands out, if any, made of arbitrary 32-bit units (NULs, units
// with no UTF-8 form) under a length word that need not match. The handler
// may throw an HResultException, std::bad_alloc, another std::exception or a
// non-exception. Checks:
//  - the answer is the one the sink's contract names for the script;
//  - a handler the sink does not serve is never called and nothing is drained;
//  - the handler is called at most once, on this thread, with the event kind
//    and exactly the names the reference encoder gives for the strings
//    fetched with status 0 (each up to its first NUL);
//  - every Next is asked for one string into an emptied slot and, after a
//    status other than 0, Next is not called again;
//  - nothing changes the enumerator's or the sink's reference counts; every
//    string handed out is freed exactly once (AddressSanitizer and the
//    fuzzer's leak check see a double free or a lost block).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "sysclient/CksNotificationHandler.h"
#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/HResultException.h"
#include "tests/zu/core/Utf8Reference.h"

namespace {

struct Fetch {
    int32_t status;
    bool handsOut;  // a string comes with the status, whatever the status
    uint32_t lengthWord;
    std::vector<uint32_t> units;  // the terminating NUL is added
};

// A malloc'ed block as the library makes one: length word, units, NUL.
CzuBStr NewBStr(const Fetch& fetch)
{
    const std::size_t units = fetch.units.size();
    void* block = std::malloc(sizeof(uint32_t) + (units + 1) * sizeof(wchar_t));
    FUZZ_CHECK(block != nullptr);
    auto* bytes = static_cast<unsigned char*>(block);
    std::memcpy(bytes, &fetch.lengthWord, sizeof(uint32_t));
    auto* text = reinterpret_cast<wchar_t*>(bytes + sizeof(uint32_t));
    for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<wchar_t>(fetch.units[i]);
    text[units] = L'\0';
    return text;
}

class ScriptedStrings final : public IksSysEnumStringList {
public:
    explicit ScriptedStrings(std::vector<Fetch> script)
        : script_(std::move(script))
    {
    }

    int32_t QueryInterface(const ZuIid*, void** out) override
    {
        if (out != nullptr) *out = nullptr;
        return zusys::kNoInterface;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++references_); }
    uint32_t Release() override { return static_cast<uint32_t>(--references_); }

    int32_t Next(uint32_t count, CzuBStr* strings, uint32_t* fetched) override
    {
        FUZZ_CHECK(count == 1 && strings != nullptr && fetched != nullptr);
        FUZZ_CHECK(*strings == nullptr);
        FUZZ_CHECK(!ended_);
        if (calls_++ == script_.size()) {
            ended_ = true;
            return zusys::kFalse;
        }
        const Fetch& fetch = script_[calls_ - 1];
        ended_ = fetch.status != zusys::kOk;
        if (fetch.handsOut) {
            *strings = NewBStr(fetch);
            *fetched = 1;
        }
        return fetch.status;
    }

    int references() const { return references_; }
    std::size_t calls() const { return calls_; }

private:
    std::vector<Fetch> script_;
    std::size_t calls_ = 0;
    bool ended_ = false;
    int references_ = 1;
};

enum class Throw { Nothing, HResult, BadAlloc, RuntimeError, NotAnException, kCount };

class RecordingHandler final : public sysclient::FrameworkNotificationHandler {
public:
    RecordingHandler(Throw mode, int32_t status)
        : mode_(mode),
          status_(status)
    {
    }

    void OnNotification(int32_t eventKind, std::vector<std::string>& names) override
    {
        ++calls;
        kind = eventKind;
        received = names;
        switch (mode_) {
        case Throw::HResult:
            throw sysclient::HResultException(status_, {"fuzz/fuzz_notify.cpp", __LINE__, nullptr});
        case Throw::BadAlloc:
            throw std::bad_alloc();
        case Throw::RuntimeError:
            throw std::runtime_error("handler failed");
        case Throw::NotAnException:
            throw 42;
        case Throw::Nothing:
        case Throw::kCount:
            break;
        }
    }

    int calls = 0;
    int32_t kind = 0;
    std::vector<std::string> received;

private:
    Throw mode_;
    int32_t status_;
};

uint32_t ConsumeUnit(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        return 0;  // ends the name early
    case 1:
        return in.ConsumeIntegralInRange<uint32_t>(0x20, 0x7E);
    case 2:
        return in.ConsumeIntegralInRange<uint32_t>(0x80000000u, 0xFFFFFFFFu);  // no UTF-8 form
    case 3:
        return in.ConsumeIntegralInRange<uint32_t>(0xD800, 0xDFFF);
    default:
        return in.ConsumeIntegral<uint32_t>();
    }
}

int32_t ConsumeStatus(FuzzedDataProvider& in)
{
    static const int32_t kStatuses[] = {zusys::kOk, zusys::kFalse, zusys::kFail, zusys::kPointer,
                                        zusys::kOutOfMemory};
    return in.ConsumeBool() ? in.PickValueInArray(kStatuses) : in.ConsumeIntegral<int32_t>();
}

std::vector<Fetch> ConsumeScript(FuzzedDataProvider& in)
{
    std::vector<Fetch> script;
    const std::size_t fetches = in.ConsumeIntegralInRange<std::size_t>(0, 24);
    for (std::size_t i = 0; i < fetches && in.remaining_bytes() > 0; ++i) {
        Fetch fetch{};
        fetch.status = in.ConsumeProbability<float>() < 0.8f ? zusys::kOk : ConsumeStatus(in);
        fetch.handsOut = in.ConsumeProbability<float>() < 0.9f;
        const std::size_t units = in.ConsumeIntegralInRange<std::size_t>(0, 16);
        for (std::size_t u = 0; u < units; ++u) fetch.units.push_back(ConsumeUnit(in));
        fetch.lengthWord =
            in.ConsumeBool() ? static_cast<uint32_t>(units) : in.ConsumeIntegral<uint32_t>();
        script.push_back(std::move(fetch));
    }
    return script;
}

// The names the sink must hand over, and how many Next calls it makes.
std::vector<std::string> ExpectedNames(const std::vector<Fetch>& script, std::size_t& calls)
{
    std::vector<std::string> names;
    calls = script.size() + 1;  // the last answers 1
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i].status != zusys::kOk) {
            calls = i + 1;
            break;
        }
        std::vector<uint32_t> units;
        for (uint32_t unit : script[i].units) {
            if (unit == 0) break;
            units.push_back(unit);
        }
        names.push_back(script[i].handsOut ? utf8ref::Encode(units) : std::string());
    }
    return names;
}

int32_t ExpectedAnswer(Throw mode, int32_t status)
{
    switch (mode) {
    case Throw::Nothing:
        return zusys::kOk;
    case Throw::HResult:
        return status;
    default:
        return zusys::kFail;
    }
}

sysclient::CksNotificationHandler& Sink()
{
    static const auto sink = sysclient::CreateNotificationSink();
    return *sink.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool nullContext = in.ConsumeProbability<float>() < 0.05f;
    const bool nullNames = in.ConsumeProbability<float>() < 0.05f;
    const bool served = in.ConsumeProbability<float>() >= 0.05f;
    const auto mode =
        static_cast<Throw>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(Throw::kCount) - 1));
    const int32_t thrownStatus = ConsumeStatus(in);
    const int32_t eventKind = in.ConsumeIntegral<int32_t>();
    std::vector<Fetch> script = ConsumeScript(in);
    std::size_t expectedCalls = 0;
    const std::vector<std::string> expected = ExpectedNames(script, expectedCalls);

    RecordingHandler handler(mode, thrownStatus);
    ScriptedStrings strings(std::move(script));
    sysclient::CksNotificationHandler& sink = Sink();
    const uint32_t sinkReferences = sink.AddRef() - 1;
    sink.Release();

    void* context =
        nullContext
            ? nullptr
            : static_cast<void*>(static_cast<sysclient::FrameworkNotificationHandler*>(&handler));
    if (served) sink.Serve(&handler);
    const int32_t answer = sink.Notify(context, eventKind, nullNames ? nullptr : &strings);
    if (served) sink.Forget(&handler);

    FUZZ_CHECK(strings.references() == 1);
    FUZZ_CHECK(sink.AddRef() == sinkReferences + 1);
    FUZZ_CHECK(sink.Release() == sinkReferences);
    if (nullContext || nullNames) {
        FUZZ_CHECK(answer == (nullContext ? zusys::kFalse : zusys::kPointer));
        FUZZ_CHECK(handler.calls == 0 && strings.calls() == 0);
        return 0;
    }
    if (!served) {
        // A handler the sink no longer serves may be gone: nothing is drained.
        FUZZ_CHECK(answer == zusys::kOk);
        FUZZ_CHECK(handler.calls == 0 && strings.calls() == 0);
        return 0;
    }
    FUZZ_CHECK(answer == ExpectedAnswer(mode, thrownStatus));
    FUZZ_CHECK(handler.calls == 1);
    FUZZ_CHECK(handler.kind == eventKind);
    FUZZ_CHECK(handler.received == expected);
    FUZZ_CHECK(strings.calls() == expectedCalls);
    return 0;
}
