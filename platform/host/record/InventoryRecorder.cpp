/*
 * Runs one search through the library and turns the delivered items into zusim::Item values.
 * RecordItems opens a framework, starts the search and loops on Next; RecordItem asks an item for
 * its property bag and hands the bag to an ItemReader, which puts values into properties and
 * statuses other than kOk into readStatuses. Labels are read last, because their number comes from
 * a property read before them. CallTimes objects gather the durations, which leave as medians. A
 * failure leaves as an exception, and the items gathered so far go with it.
 */
#include "platform/host/record/InventoryRecorder.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cache/NamingRules.h"
#include "platform/host/base/WbhostError.h"
#include "platform/sysapi/WideText.h"
#include "platform/common/ComRef.h"
#include "zu/core/CzuBStr.h"

namespace wbhost {
namespace {

namespace property = horlo::property;
using platform::ComRef;

// Index 4095 is read too: when present the plug-in refuses it, and the
// replay must hold it for the plug-in to refuse it again.
constexpr int32_t kLabelsRead = 4096;

// Picks the getter in ItemReader::Read. The two integer types stay apart because the type held in
// the value decides how the writer spells it: a plain number or quoted Hex text.
enum class ReadType { kInt32, kUInt32, kText };

struct ReadProperty {
    uint32_t id;
    ReadType type;
};

// Every property the listing rules read, but the labels.
constexpr ReadProperty kProperties[] = {
    {property::kEligible, ReadType::kInt32},   {property::kProductCode, ReadType::kUInt32},
    {property::kLabelCount, ReadType::kInt32}, {property::kKind, ReadType::kText},
    {property::kOwnName, ReadType::kText},     {property::kHost, ReadType::kText},
    {property::kChassis, ReadType::kText},     {property::kPlatform, ReadType::kText},
};

// Pads to eight digits, so 0x1F becomes 0x0000001F. A negative status converts to its 32-bit
// pattern: -1 reads 0xFFFFFFFF.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw WbhostError(ExitCode::kRecordFailed, what);
}

// Durations of calls, for the delays that replay them.
class CallTimes {
public:
    template <class Call>
    auto Time(Call&& call)
    {
        const auto start = Clock::now();
        // Held in a local so that the clock is read again before returning. A call that throws
        // adds no duration.
        auto result = call();
        durations_.push_back(Clock::now() - start);
        return result;
    }

    // Rounded to the millisecond, capped at what the format accepts; the
    // upper of the two middle ones for an even count, 0 for none.
    uint32_t MedianMs() const
    {
        if (durations_.empty()) return 0;
        std::vector<Clock::duration> sorted = durations_;
        // Only the middle position needs its sorted value, so nth_element on the copy is enough:
        // of 1, 2, 5 and 9 ms, index 4 / 2 = 2 gives 5 ms.
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        // A half goes to the even millisecond: 2.5 ms becomes 2.
        const auto ms = std::chrono::round<std::chrono::milliseconds>(*middle).count();
        return static_cast<uint32_t>(std::clamp<decltype(ms)>(ms, 0, zusim::kMaxDelayMs));
    }

private:
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> durations_;
};

class ItemReader {
public:
    // Keeps a plain pointer and two references, so the bag, the item and the times must outlive
    // the reader.
    ItemReader(IksSysPropertyBag* bag, zusim::Item& into, CallTimes& reads)
        : bag_(bag),
          item_(into),
          reads_(reads)
    {
    }

    void ReadAll()
    {
        // The table goes first: LabelsToRead looks the label count up in item_.properties, where
        // this loop puts it.
        for (const ReadProperty& read : kProperties) Read(read.id, read.type);
        for (int32_t i = 0; i < LabelsToRead(); ++i)
            Read(property::kLabelBase + static_cast<uint32_t>(i), ReadType::kText);
    }

private:
    void Read(uint32_t id, ReadType type)
    {
        // Any answer but kOk leaves the id out of both maps, yet the query's duration still counts
        // towards the median.
        if (reads_.Time([&] { return bag_->HasProperty(id); }) != zusys::kOk) return;
        switch (type) {
        case ReadType::kInt32:
            return ReadNumber<int32_t>(id, &IksSysPropertyBag::GetInt32);
        case ReadType::kUInt32:
            return ReadNumber<uint32_t>(id, &IksSysPropertyBag::GetUInt32);
        case ReadType::kText:
            return ReadText(id);
        }
    }

    // Any status that is not a failure leaves the value the plug-in would use.
    template <class T>
    void ReadNumber(uint32_t id, int32_t (IksSysPropertyBag::*get)(uint32_t, T*))
    {
        // Starts at 0, so a getter that succeeds without writing a value is recorded as 0.
        T value = 0;
        const int32_t status = reads_.Time([&] { return (bag_->*get)(id, &value); });
        Keep(id, status, status >= 0 ? std::optional<zusim::PropertyValue>(value) : std::nullopt);
    }

    // As the plug-in takes it, by the length word. A text that came with a
    // positive status is kept as delivered (the plug-in reads it as empty).
    void ReadText(uint32_t id)
    {
        zu::core::CzuBStrOwner text;
        const int32_t status = reads_.Time([&] { return bag_->GetText(id, text.address()); });
        std::optional<zusim::PropertyValue> value;
        // A null pointer with kOk still makes a value, while a positive status needs a pointer to
        // make one. A negative status leaves value empty, so that Keep stores the status alone.
        if (status == zusys::kOk || (status > 0 && text.get() != nullptr)) {
            // Built with an explicit length, so that units after an embedded null are kept.
            std::wstring units(text.get() != nullptr ? text.get() : L"", text.length());
            CheckScalarValues(id, units);
            value = std::move(units);
        }
        Keep(id, status, std::move(value));
    }

    // Throws before ReadText reaches Keep, and so ends the whole recording, not just this
    // property.
    void CheckScalarValues(uint32_t id, const std::wstring& text) const
    {
        const std::size_t unit = zusim::FirstNonScalar(text);
        if (unit == std::wstring::npos) return;
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a 32-bit wchar_t, not a char
        const auto code = static_cast<uint32_t>(text[unit]);
        Fail(zusim::WideToUtf8(item_.name) + ": the text of property " + Hex(id) +
             " holds the unit " + Hex(code) +
             ", which is no Unicode character and cannot be recorded");
    }

    void Keep(uint32_t id, int32_t status, std::optional<zusim::PropertyValue> value)
    {
        // The maps are filled independently: kOk with a value goes into properties alone, a failed
        // read into readStatuses alone, and a positive status with a value into both.
        if (value) item_.properties.emplace(id, std::move(*value));
        if (status != zusys::kOk) item_.readStatuses.emplace(id, status);
    }

    // The count as the plug-in reads it (0 when absent or unreadable), but
    // label 0 always, which the plug-in reads whatever the count.
    int32_t LabelsToRead() const
    {
        auto count = item_.properties.find(property::kLabelCount);
        const int32_t* value =
            count != item_.properties.end() ? std::get_if<int32_t>(&count->second) : nullptr;
        // A count of 3 reads labels 0 to 2, a count of 0 or -5 reads label 0, and 5000 is cut to
        // 4096, which makes 4095 the last index.
        if (value == nullptr || *value < 1) return 1;
        return *value < kLabelsRead ? *value : kLabelsRead;
    }

    IksSysPropertyBag* bag_;
    zusim::Item& item_;
    CallTimes& reads_;
};

zusim::Item RecordItem(IUnknown* delivered, std::size_t position, CallTimes& reads)
{
    zusim::Item item;
    item.name = L"item-" + std::to_wstring(position);
    // An item without this interface is no error: it keeps its name and hasPropertyBag false.
    const ComRef<IksSysPropertyBag> bag =
        platform::QueryInterfaceRef<IksSysPropertyBag>(delivered, IID_IksSysPropertyBag);
    item.hasPropertyBag = static_cast<bool>(bag);
    if (bag) ItemReader(bag.get(), item, reads).ReadAll();
    return item;
}

ComRef<IksSysFramework> OpenFramework(InstantiateFrameworkFn instantiate)
{
    ComRef<IksSysFramework> framework;
    const int32_t status = instantiate(1, 1, framework.receive());
    // A good status without a framework fails too, because the caller dereferences the result
    // unchecked.
    if (status < 0 || !framework)
        Fail("the system configuration library opens no framework (status " + Hex(status) + ")");
    return framework;
}

std::wstring WideTarget(const std::string& target)
{
    std::wstring wide;
    if (!zusim::Utf8ToWide(target, wide))
        Fail("the target " + zusim::PrintableText(target) + " is not UTF-8");
    return wide;
}

// A status that is not negative may come without an enumerator; the empty reference is passed on,
// and RecordItems takes it as a search without items.
ComRef<IksSysEnumItem> Search(IksSysFramework* framework, const std::string& target,
                              const std::wstring& wide)
{
    ComRef<IksSysEnumItem> items;
    const int32_t status = framework->FindHardware(wide.c_str(), items.receive());
    if (status < 0)
        Fail("the system configuration library refused the search for " + target + " (status " +
             Hex(status) + ")");
    return items;
}

std::string Seconds(std::chrono::milliseconds duration)
{
    char text[32];
    // %g drops trailing zeros: 1500 ms reads "1.5 s" and 2000 ms reads "2 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000);
    return text;
}

void CheckLimit(const RecordLimit& limit, std::chrono::steady_clock::time_point deadline,
                const std::string& target, std::size_t recorded)
{
    const std::string after = " after " + std::to_string(recorded) + " items; nothing was recorded";
    // Asked before the deadline, so that the message names the signal when both apply.
    // stopRequested must hold a callable, since calling an empty std::function throws.
    if (limit.stopRequested())
        throw WbhostError(ExitCode::kNoList, "a signal stopped the search for " + target + after);
    if (std::chrono::steady_clock::now() >= deadline)
        throw WbhostError(ExitCode::kNoList, "the search for " + target + " did not end within " +
                                                 Seconds(limit.timeout) + " (--timeout)" + after);
}

}  // namespace

std::vector<zusim::Item> RecordItems(InstantiateFrameworkFn instantiate, const std::string& target,
                                     const RecordLimit& limit, RecordedTimes& times)
{
    // Taken before the framework opens, so opening and searching use up the timeout as well.
    const auto deadline = std::chrono::steady_clock::now() + limit.timeout;
    // Converted before the library is called, so that a target that is not UTF-8 fails without
    // opening a framework.
    const std::wstring wide = WideTarget(target);
    CallTimes opening;
    CallTimes searching;
    CallTimes reads;
    const ComRef<IksSysFramework> framework =
        opening.Time([&] { return OpenFramework(instantiate); });
    // Declared after framework, so that it is destroyed first.
    const ComRef<IksSysEnumItem> items =
        searching.Time([&] { return Search(framework.get(), target, wide); });
    // Filled in already here for the early return below, where no property was read and 0 is the
    // final read time.
    times = RecordedTimes{opening.MedianMs(), searching.MedianMs(), 0};
    std::vector<zusim::Item> recorded;
    if (!items) return recorded;
    for (;;) {
        // Looked at before each Next, so a limit already reached ends the search before the first
        // item. A slow call is noticed only on the next turn; if that slow call is the Next that
        // ends the list, the list is accepted.
        CheckLimit(limit, deadline, target, recorded.size());
        ComRef<IUnknown> item;
        uint32_t fetched = 0;
        const int32_t status = items->Next(1, item.receive(), &fetched);
        if (status < 0)
            Fail("the search for " + target + " failed after " + std::to_string(recorded.size()) +
                 " items (status " + Hex(status) + "); nothing was recorded");
        if (status != zusys::kOk) break;
        // The position comes from what was kept, so an empty delivery leaves no gap: the item
        // after item-2 is still item-3.
        if (item) recorded.push_back(RecordItem(item.get(), recorded.size() + 1, reads));
    }
    times.propertyReadMs = reads.MedianMs();
    return recorded;
}

}  // namespace wbhost
