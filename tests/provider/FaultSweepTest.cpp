// The fault sweep: one target's whole life is lived once to count its fault
// points, then once per point, in a child process of its own, with exactly
// that point failing: every allocation made for the plug-in, every call into
// the stand-in library (with a failure status, with a failure status after
// the call's work, and for reads with a positive status after it), and every
// host call (failing without effect, and after taking effect).
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "AllocationFaults.h"
#include "faults/FaultPoint.h"
#include "faults/Isolated.h"
#include "faults/Lifecycle.h"
#include "faults/NamingReference.h"

namespace horlotest {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kWatchdogSeconds = 120;
#else
constexpr unsigned kWatchdogSeconds = 30;
#endif
constexpr size_t kFailuresShown = 25;

// Every kind of item the plug-in tells apart, and a change to them.
nlohmann::json ItemsBefore()
{
    return ListOracle::Spread(nlohmann::json::array({
        Item("local-system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
        Item("timing-module", {Eligible(), ProductCode(0x7005), OwnName("TimingSync1")}),
        Item("network-ipv6", {Eligible(), Platform("Linux-ARMv7-A"), NetworkSystem("fe80::1"),
                              Labels({"zusyscfg", "network"}), LabelCount(2)}),
        Item("other-platform", {Eligible(), Platform("ZU-RTOS x86"), ProductCode(0x7053),
                                NetworkSystem("198.51.100.4")}),
        Item("pxi-system",
             {Eligible(), Platform("ZU-Linux x64"), Chassis("PXI"), NetworkSystem("192.0.2.99")}),
        Item("ineligible-module", {Eligible(0), ProductCode(0x70AD), OwnName("TimingSync3")}),
        {{"name", "no-bag"}, {"property_bag", false}},
    }));
}

nlohmann::json ItemsAfter()
{
    nlohmann::json items = ItemsBefore();
    items.erase(3);  // other-platform
    items.push_back(ListOracle::Spread(nlohmann::json::array(
        {Item("timing-module-2", {Eligible(), ProductCode(0x7C97), OwnName("TimingSync2")})}))[0]);
    return items;
}

// What the two inventories list, and the names that only a failed read can
// make the plug-in list as well (a network system whose host or chassis went
// missing).
const NameList kListBefore = {"TimingSync1", "horlo://198.51.100.4/system",
                              "horlo://[fe80::1]/system", "horlo://localhost/system"};
const NameList kListAfter = {"TimingSync1", "TimingSync2", "horlo://[fe80::1]/system",
                             "horlo://localhost/system"};
const NameList kNamesOnlyAfterAFailedRead = {"horlo:///system", "horlo://192.0.2.99/system"};

// The fault points one life without faults has, per kind, for these
// inventories: a count outside its range is a counter gone wrong.
struct PointRange {
    uint64_t least;
    uint64_t most;
};
constexpr PointRange kAllocationPoints{60, 200};
constexpr PointRange kLibraryCallPoints{150, 400};
constexpr PointRange kHostCallPoints{60, 160};

std::string Joined(const NameList& names)
{
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return "{" + text + " }";
}

// Why the reference, or the plug-in without faults, does not give an
// inventory the list written here for it.
std::string ListProblem(const nlohmann::json& items, const NameList& listed, const char* which)
{
    const std::optional<NameList> reference = ReferenceNames(items);
    if (reference != listed)
        return std::string("the naming reference does not give the ") + which +
               " inventory's list: " + (reference ? Joined(*reference) : "no list");
    const NameList plugin = ListOracle::ListFor(items);
    if (plugin != listed)
        return std::string("without faults the plug-in does not give the ") + which +
               " inventory's list: " + Joined(plugin);
    return "";
}

// A name allowed after a failed read that neither inventory lists, and is
// not one of the few written here.
std::string UnknownName(const ListOracle& oracle)
{
    std::set<std::string> known(kListBefore.begin(), kListBefore.end());
    known.insert(kListAfter.begin(), kListAfter.end());
    known.insert(kNamesOnlyAfterAFailedRead.begin(), kNamesOnlyAfterAFailedRead.end());
    for (const NameList& list : oracle.Lists())
        for (const std::string& name : list)
            if (known.count(name) == 0) return "a failed read gives the unknown name " + name;
    return "";
}

uint64_t Sum(const uint64_t* counts, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += counts[i];
    return sum;
}

LifeLists* lists = nullptr;
// The life without faults, which counts the points.
ChildReport counted;
// What went wrong in the suite's set-up. Each sweep judges it: a failure
// reported by the set-up itself would only skip the sweeps.
std::string setUpProblem;

void LiveOnce(ChildReport& report, const void* point)
{
    AllocationFaults::Start();
    Lifecycle life(*lists, static_cast<const FaultPoint*>(point));
    life.Run();
    report.passed = life.Problems().empty();
    std::snprintf(report.problems, sizeof report.problems, "%s", life.Problems().c_str());
    report.counts.allocations = AllocationFaults::Count();
    for (int iface = 0; iface < ZUSIM_IF_COUNT; ++iface)
        for (uint32_t position = 0; position < kCountedPositions; ++position)
            report.counts.libraryCalls[iface][position] =
                zusim_CallCount(static_cast<ZusimInterface>(iface), position);
    for (int function = 0; function < WBHOST_FN_COUNT; ++function)
        report.counts.hostCalls[function] = wbhost_CallCount(static_cast<WbhostFunction>(function));
}

class FaultSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Freed blocks are overwritten from now on, in every life.
        static const ScribbleOnFree scribbling;
        PluginDriver::Load();
        static LifeLists given;
        given.before = ItemsBefore();
        given.after = ItemsAfter();
        given.listBefore = kListBefore;
        given.listAfter = kListAfter;
        try {
            setUpProblem = ListProblem(given.before, kListBefore, "first");
            if (setUpProblem.empty()) setUpProblem = ListProblem(given.after, kListAfter, "second");
        } catch (const std::exception& e) {
            setUpProblem = std::string("the lists without faults: ") + e.what();
        }
        if (!setUpProblem.empty()) return;
        given.oracle.Allow(given.before);
        given.oracle.Allow(given.after);
        setUpProblem = UnknownName(given.oracle);
        if (!setUpProblem.empty()) return;
        lists = &given;
        counted = Isolated(LiveOnce, nullptr, kWatchdogSeconds);
        if (!counted.passed)
            setUpProblem = std::string("the life without faults: ") + counted.problems;
        PrintCounts();
    }

    static void PrintCounts()
    {
        std::string library;
        for (int iface = 0; iface < ZUSIM_IF_COUNT; ++iface)
            for (uint32_t position = 0; position < kCountedPositions; ++position)
                if (const uint64_t calls = counted.counts.libraryCalls[iface][position])
                    library += " " + std::to_string(iface) + "." + std::to_string(position) + ":" +
                               std::to_string(calls);
        std::string host;
        for (const uint64_t calls : counted.counts.hostCalls) host += " " + std::to_string(calls);
        std::printf(
            "one life: %llu allocations for the plug-in; library calls by interface."
            "position:%s; host calls by function:%s; %zu lists a failed read allows\n",
            static_cast<unsigned long long>(counted.counts.allocations), library.c_str(),
            host.c_str(), lists->oracle.Lists().size());
    }

    static void Sweep(const char* kind, uint64_t lifePoints, PointRange range,
                      const std::vector<FaultPoint>& points)
    {
        ASSERT_TRUE(setUpProblem.empty()) << setUpProblem;
        ASSERT_FALSE(points.empty()) << kind << ": no point to sweep";
        ASSERT_GE(lifePoints, range.least) << kind << " in one life without faults";
        ASSERT_LE(lifePoints, range.most) << kind << " in one life without faults";
        size_t passed = 0;
        size_t failed = 0;
        std::string failures;
        for (const FaultPoint& point : points) {
            const ChildReport report = Isolated(LiveOnce, &point, kWatchdogSeconds);
            if (report.passed) {
                ++passed;
                continue;
            }
            if (++failed <= kFailuresShown)
                failures += "\n  " + point.Describe() + ": " + report.problems;
        }
        std::printf("%s: %zu points swept, %zu passed\n", kind, points.size(), passed);
        if (failed > kFailuresShown)
            failures += "\n  and " + std::to_string(failed - kFailuresShown) + " more";
        EXPECT_EQ(points.size(), passed) << failures;
    }
};

TEST_F(FaultSweep, EveryAllocationForThePlugin)
{
    std::vector<FaultPoint> points;
    for (uint64_t n = 1; n <= counted.counts.allocations; ++n)
        points.push_back(FaultPoint::Allocation(n));
    Sweep("allocations", counted.counts.allocations, kAllocationPoints, points);
}

TEST_F(FaultSweep, EveryCallIntoTheLibrary)
{
    std::vector<FaultPoint> points;
    for (const zusim::FailableOperation& operation : zusim::kFailableOperations) {
        const uint64_t calls = counted.counts.libraryCalls[operation.iface][operation.position];
        for (uint64_t n = 1; n <= calls; ++n) {
            for (const FaultPoint::Strike strike :
                 {FaultPoint::kFail, FaultPoint::kFailAfterWork, FaultPoint::kPositiveAfterWork}) {
                if (strike == FaultPoint::kPositiveAfterWork && !operation.read) continue;
                points.push_back(
                    FaultPoint::LibraryCall(operation.iface, operation.position, strike, n));
            }
        }
    }
    Sweep("library calls",
          Sum(&counted.counts.libraryCalls[0][0],
              sizeof counted.counts.libraryCalls / sizeof(uint64_t)),
          kLibraryCallPoints, points);
}

TEST_F(FaultSweep, EveryHostCall)
{
    std::vector<FaultPoint> points;
    for (int f = 0; f < WBHOST_FN_COUNT; ++f) {
        const auto function = static_cast<WbhostFunction>(f);
        for (uint64_t n = 1; n <= counted.counts.hostCalls[function]; ++n) {
            points.push_back(FaultPoint::HostCall(function, WBHOST_FAULT_FAIL, n));
            if (function != WBHOST_FN_ALLOC_ZEROED_HANDLE)
                points.push_back(FaultPoint::HostCall(function, WBHOST_FAULT_FAIL_AFTER_EFFECT, n));
        }
    }
    Sweep("host calls", Sum(counted.counts.hostCalls, WBHOST_FN_COUNT), kHostCallPoints, points);
}

// The inventories on which the reference and the plug-in without faults
// disagree, as many as are shown; a read that fails leaves the plug-in with
// the empty list of a new cache.
std::string Disagreements(const std::set<nlohmann::json>& inventories, size_t& disagreeing)
{
    std::string shown;
    for (const nlohmann::json& items : inventories) {
        const std::optional<NameList> reference = ReferenceNames(items);
        const NameList plugin = ListOracle::ListFor(items);
        if (reference.value_or(NameList{}) == plugin) continue;
        if (++disagreeing <= kFailuresShown)
            shown += "\n  plug-in " + Joined(plugin) + ", reference " +
                     (reference ? Joined(*reference) : "no list") + " for " + items.dump();
    }
    return shown;
}

nlohmann::json Read(const char* id, const nlohmann::json& value)
{
    return {{id, value}};
}

// The reference agrees with the plug-in without faults on every inventory
// the sweep allows a list for, so that a plug-in wrong on a variant only is
// caught here, and a sweep failure is never a disagreement of the two.
TEST(SweepLists, ReferenceAgreesWithThePluginOnEveryVariant)
{
    PluginDriver::Load();
    std::set<nlohmann::json> inventories;
    for (const nlohmann::json& items : {ItemsBefore(), ItemsAfter()}) {
        inventories.insert(items);
        for (const nlohmann::json& variant : ListOracle::Variants(items))
            inventories.insert(variant);
    }
    size_t disagreeing = 0;
    const std::string shown = Disagreements(inventories, disagreeing);
    std::printf("%zu inventories, %zu disagreeing\n", inventories.size(), disagreeing);
    EXPECT_EQ(0u, disagreeing) << shown;
}

// Reads with a status, as a recording keeps them: the reference takes them
// as the library answers them, and only where the rules read.
TEST(SweepLists, ReferenceAgreesWithThePluginOnReadStatuses)
{
    PluginDriver::Load();
    const nlohmann::json failing = {{"status", "0x80004005"}};
    const nlohmann::json networked = {Eligible(), Platform("ZU-Linux x64"),
                                      NetworkSystem("192.0.2.7")};
    std::vector<nlohmann::json> items = {
        // a text read with a positive status delivers no text
        Item("own-name-1", {Eligible(), ProductCode(0x7005),
                            Read("0x101F000", {{"text", "TimingSync1"}, {"status", 1}})}),
        // an integer read with a positive status delivers its value, or 0 without one
        Item("eligible-1", {Read("0x1024000", {{"int32", 1}, {"status", "0x1"}}),
                            ProductCode(0x7C97), OwnName("TimingSync2")}),
        Item("code-1", {Eligible(), Read("0x1005000", {{"status", 1}}), OwnName("TimingSync3")}),
        // a failing kind that no rule reads: label 0 is not "zusyscfg"
        Item("kind-unread", {Eligible(), Platform("ZU-Linux x64"), NetworkSystem("192.0.2.8"),
                             Read("0x101D000", failing)}),
    };
    std::set<nlohmann::json> inventories;
    for (const nlohmann::json& item : items) inventories.insert(nlohmann::json::array({item}));
    // reads that fail: a status, a value of another type
    for (const nlohmann::json& broken :
         {Read("0x1025000", failing), Read("0x103C000", {{"int32", 1}}),
          Read("0x101E000", failing)}) {
        nlohmann::json item = Item("networked", networked);
        item["properties"].update(broken);
        inventories.insert(nlohmann::json::array({item}));
    }
    size_t disagreeing = 0;
    const std::string shown = Disagreements(inventories, disagreeing);
    EXPECT_EQ(0u, disagreeing) << shown;
}

}  // namespace
}  // namespace horlotest
