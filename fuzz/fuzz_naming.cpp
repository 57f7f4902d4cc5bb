// Fuzzes the naming rules end to end, against a model of them written here.
//
// The input makes a few items: each with or without a property bag, and with
// any of the properties the rules read, mostly of the type they are read as
// but sometimes of another (a read of it fails), with values close to the
// ones the rules compare with (case, NULs, trailing spaces, labels just
// below and above the count, labels at the index limit). They go into the
// stand-in library as the inventory of the default target; a new cache of
// the plug-in refreshes from them. The model reads the same properties in
// the order the rules do and predicts either a failed run (nothing
// installed) or exactly the set of names to install.
#include <fuzzer/FuzzedDataProvider.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzCheck.h"
#include "cache/SysapiCache.h"
#include "platform/sysapi/SimControl.h"
#include "tests/provider/ProcessThreads.h"
#include "tests/zu/core/Utf8Reference.h"

namespace {

using namespace std::string_literals;

constexpr const char* kTarget = "horlo://fuzz/system";

namespace id {
constexpr uint32_t kEligible = 0x1024000;
constexpr uint32_t kProductCode = 0x1005000;
constexpr uint32_t kLabelCount = 0x101C000;
constexpr uint32_t kLabels = 0x101E000;
constexpr uint32_t kKind = 0x101D000;
constexpr uint32_t kOwnName = 0x101F000;
constexpr uint32_t kHost = 0x1025000;
constexpr uint32_t kChassis = 0x103C000;
constexpr uint32_t kPlatform = 0x104E000;
}  // namespace id

// The product codes as the maker lists them.
const std::set<uint32_t> kDeviceCodes = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                         0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
const std::set<uint32_t> kSystemCodes = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};

using Value = std::variant<int32_t, uint32_t, std::string>;
using Bag = std::map<uint32_t, Value>;

struct FuzzItem {
    bool hasBag = true;
    Bag properties;
};

// ---- The model --------------------------------------------------------------

struct RunFails {};

// Reads as the property-bag handle does: absent gives the default, a present
// value of another type fails the read.
class ModelReads {
public:
    ModelReads(const Bag& bag, bool presenceAnswersOne)
        : bag_(bag),
          allAbsent_(presenceAnswersOne)
    {
    }

    template <class T>
    T Read(uint32_t property) const
    {
        const auto found = bag_.find(property);
        if (allAbsent_ || found == bag_.end()) return T();
        if (!std::holds_alternative<T>(found->second)) throw RunFails{};
        return std::get<T>(found->second);
    }

    std::string Label(uint32_t index) const
    {
        const bool present = !allAbsent_ && bag_.count(id::kLabels + index) != 0;
        if (!present) return "";
        if (index > 4094) throw RunFails{};
        return Read<std::string>(id::kLabels + index);
    }

private:
    const Bag& bag_;
    bool allAbsent_;
};

std::string Bracketed(const std::string& host)
{
    if (host.find(':') == std::string::npos) return host;
    if (host.front() == '[' || host.back() == ']') return host;
    return "[" + host + "]";
}

bool ModelListedSystem(const ModelReads& item)
{
    const std::string platform = item.Read<std::string>(id::kPlatform);
    if (item.Read<std::string>(id::kChassis) == "PXI") return false;
    if (platform == "ZU-Linux x64" || platform == "Linux-ARMv7-A") return true;
    return kSystemCodes.count(item.Read<uint32_t>(id::kProductCode)) != 0;
}

bool ModelNetworkSystem(const ModelReads& item)
{
    for (int32_t i = 0; i < item.Read<int32_t>(id::kLabelCount); ++i)
        if (item.Label(static_cast<uint32_t>(i)) == "network") return true;
    return false;
}

void ModelNamesOf(const ModelReads& item, std::set<std::string>& names)
{
    if (item.Read<int32_t>(id::kEligible) != 1) return;
    if (kDeviceCodes.count(item.Read<uint32_t>(id::kProductCode)) != 0) {
        const std::string own = item.Read<std::string>(id::kOwnName);
        if (!own.empty()) names.insert(own);
    }
    if (!ModelListedSystem(item)) return;
    if (item.Label(0) == "zusyscfg" && item.Read<std::string>(id::kKind) == "system")
        names.insert("horlo://localhost/system");
    else if (ModelNetworkSystem(item))
        names.insert("horlo://" + Bracketed(item.Read<std::string>(id::kHost)) + "/system");
}

// The names a run installs, or nothing when it fails.
std::optional<std::set<std::string>> ModelRun(const std::vector<FuzzItem>& items,
                                              bool presenceAnswersOne)
{
    std::set<std::string> names;
    try {
        for (const FuzzItem& item : items)
            if (item.hasBag) ModelNamesOf(ModelReads(item.properties, presenceAnswersOne), names);
    } catch (const RunFails&) {
        return std::nullopt;
    }
    return names;
}

// ---- Random items -------------------------------------------------------------

using Vocabulary = std::vector<std::string>;

// Values each text property is compared with, and values just beside them.
const std::map<uint32_t, Vocabulary> kNearValues = {
    {id::kKind, {"system", "System", "system ", "sys\0tem"s, ""}},
    {id::kOwnName, {"TimingSync1", "TimingSync2", "horlo://localhost/system", "Timing\0Sync"s, ""}},
    {id::kHost,
     {"10.0.0.7", "fe80::1", "[fe80::1]", "[fe80::1", "fe80::1]", "::1]", ":", "[:", ":]", ""}},
    {id::kChassis, {"PXI", "pxi", "PXI ", "PXI\0"s, ""}},
    {id::kPlatform,
     {"ZU-Linux x64", "Linux-ARMv7-A", "ZU-Linux x64\0"s, "zu-linux x64", "Linux-ARMv7-a",
      "ZU-RTOS x86", ""}},
    {id::kLabels, {"zusyscfg", "network", "Network", "ZUSYSCFG", "network\0"s, "zusyscfg ", ""}},
};

// Mostly a near value (none for a text where the rules read a number);
// otherwise a few random code points.
std::string ConsumeText(uint32_t property, FuzzedDataProvider& in)
{
    const bool label = property >= id::kLabels && property < id::kOwnName;
    const auto near = kNearValues.find(label ? id::kLabels : property);
    if (near != kNearValues.end() && in.ConsumeProbability<float>() < 0.85f)
        return near->second[in.ConsumeIntegralInRange<std::size_t>(0, near->second.size() - 1)];
    std::vector<uint32_t> units(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (uint32_t& unit : units) {
        unit = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 0x7F)
                                : in.ConsumeIntegralInRange<uint32_t>(0x80, 0x10FFFF);
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;  // JSON text cannot carry it
    }
    return utf8ref::Encode(units);
}

uint32_t ConsumeProductCode(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return *std::next(kDeviceCodes.begin(), in.ConsumeIntegralInRange<long>(0, 11));
    case 1:
        return *std::next(kSystemCodes.begin(), in.ConsumeIntegralInRange<long>(0, 6));
    case 2:
        return 0;
    default:
        return in.ConsumeIntegral<uint32_t>();
    }
}

int32_t ConsumeLabelCount(FuzzedDataProvider& in)
{
    // Up to the index limit and just past it, where a present label fails.
    return in.ConsumeProbability<float>() < 0.98f ? in.ConsumeIntegralInRange<int32_t>(-2, 6)
                                                  : in.ConsumeIntegralInRange<int32_t>(4094, 4097);
}

enum class Type { Int32, UInt32, Text };

Value ConsumeValueOf(Type type, uint32_t property, FuzzedDataProvider& in)
{
    switch (type) {
    case Type::Int32:
        if (property == id::kLabelCount) return ConsumeLabelCount(in);
        return in.ConsumeProbability<float>() < 0.7f ? int32_t{1}
                                                     : in.ConsumeIntegralInRange<int32_t>(-1, 2);
    case Type::UInt32:
        return ConsumeProductCode(in);
    case Type::Text:
        return ConsumeText(property, in);
    }
    return int32_t{0};
}

// Mostly the type the rules read; sometimes another one.
void ConsumeProperty(uint32_t property, Type type, FuzzedDataProvider& in, Bag& bag)
{
    const float roll = in.ConsumeProbability<float>();
    if (roll < 0.3f) return;  // absent
    if (roll > 0.99f) type = static_cast<Type>((static_cast<int>(type) + 1 + in.ConsumeBool()) % 3);
    bag[property] = ConsumeValueOf(type, property, in);
}

FuzzItem ConsumeItem(FuzzedDataProvider& in)
{
    FuzzItem item;
    item.hasBag = in.ConsumeProbability<float>() < 0.9f;
    if (!item.hasBag) return item;
    ConsumeProperty(id::kEligible, Type::Int32, in, item.properties);
    ConsumeProperty(id::kProductCode, Type::UInt32, in, item.properties);
    ConsumeProperty(id::kLabelCount, Type::Int32, in, item.properties);
    ConsumeProperty(id::kKind, Type::Text, in, item.properties);
    ConsumeProperty(id::kOwnName, Type::Text, in, item.properties);
    ConsumeProperty(id::kHost, Type::Text, in, item.properties);
    ConsumeProperty(id::kChassis, Type::Text, in, item.properties);
    ConsumeProperty(id::kPlatform, Type::Text, in, item.properties);
    static const uint32_t kLabelIndexes[] = {0, 0, 0, 1, 1, 1, 2, 3, 5, 4094, 4095};
    const std::size_t labels = in.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < labels; ++i)
        ConsumeProperty(id::kLabels + in.PickValueInArray(kLabelIndexes), Type::Text, in,
                        item.properties);
    return item;
}

// ---- Through the library and the cache ----------------------------------------

nlohmann::json JsonOf(const Value& value)
{
    if (const auto* i = std::get_if<int32_t>(&value)) return {{"int32", *i}};
    if (const auto* u = std::get_if<uint32_t>(&value)) return {{"uint32", *u}};
    return {{"text", std::get<std::string>(value)}};
}

void LoadInventory(const std::vector<FuzzItem>& items)
{
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        nlohmann::json item = {{"name", "item-" + std::to_string(i)}};
        if (!items[i].hasBag) item["property_bag"] = false;
        for (const auto& [property, value] : items[i].properties) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", property);
            item["properties"][hex] = JsonOf(value);
        }
        list.push_back(item);
    }
    const nlohmann::json inventory = {{"default_target", kTarget}, {"targets", {{kTarget, list}}}};
    char error[512] = "";
    const int loaded = zusim_LoadInventoryJson(inventory.dump().c_str(), error, sizeof error);
    if (loaded != 0) std::fprintf(stderr, "inventory refused: %s\n", error);
    FUZZ_CHECK(loaded == 0);
}

// A cache's first refresh, awaited from outside: a further request can only
// search once the first run is over, and every run gives the same result.
// Nothing else tells the host that a run has failed.
struct Outcome {
    int32_t version;
    std::vector<std::string> names;
};

Outcome RefreshNewCache()
{
    const auto cache = boost::make_shared<horlo::SysapiCache>(kTarget);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (zusim_SearchCount(kTarget) < 2) {
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        cache->RequestRefresh();
        std::this_thread::yield();
    }
    Outcome outcome{cache->GetVersion(), {}};
    cache->GetNames(outcome.names);
    return outcome;
}

// The refresh threads are detached: the last one may still be ending (and
// freeing its thread data) after the cache's destructor has seen it finish.
// Waited for, so that one input's memory does not show up in the next.
void WaitForRefreshThreadsToEnd(int threadsBetweenInputs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (horlotest::ThreadsInProcess() > threadsBetweenInputs) {
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        std::this_thread::yield();
    }
}

// Keeps the library's threads running between inputs: a framework is live
// the whole time, so the caches' frameworks are never the first one.
void KeepLibraryRunning()
{
    typedef sysclient::FrameworkHandle<sysclient::PropertyBagHandle> Framework;
    static const boost::shared_ptr<Framework> framework = boost::make_shared<Framework>(true, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KeepLibraryRunning();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const int threadsBetweenInputs =
        horlotest::ThreadsInProcess();  // the fuzzer's own included
    FuzzedDataProvider in(data, size);
    const bool presenceAnswersOne = in.ConsumeProbability<float>() < 0.05f;
    std::vector<FuzzItem> items(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (FuzzItem& item : items) item = ConsumeItem(in);

    zusim_Reset();  // the library's records of the previous input go
    LoadInventory(items);
    zusim_SetPresenceAnswersOne(presenceAnswersOne ? 1 : 0);
    const Outcome outcome = RefreshNewCache();
    WaitForRefreshThreadsToEnd(threadsBetweenInputs);

    FUZZ_CHECK(zusim_LiveTotal() == 1);  // the framework kept running
    const std::optional<std::set<std::string>> expected = ModelRun(items, presenceAnswersOne);
    if (!expected) {
        FUZZ_CHECK(outcome.version == 100);
        FUZZ_CHECK(outcome.names.empty());
        return 0;
    }
    FUZZ_CHECK(outcome.version > 100);
    FUZZ_CHECK(outcome.names == std::vector<std::string>(expected->begin(), expected->end()));
    return 0;
}
