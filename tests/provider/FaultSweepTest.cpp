// The fault sweep: one target's whole life is lived once to count its fault
// points, then once per point, in a child process of its own, with exactly
// that point failing: every allocation made for the plug-in, every call into
// the stand-in library (with a failure status, with a failure status after
// the call's work, and for reads with a positive status after it), and every
// host call (failing without effect, and after taking effect).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "AllocationFaults.h"
#include "faults/FaultPoint.h"
#include "faults/Isolated.h"
#include "faults/Lifecycle.h"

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
        Item("network-ipv6", {Eligible(), Platform("Linux-ARMv7-A"), NetworkSystem("fe80::1")}),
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
        PluginDriver::Load();
        static LifeLists learnt;
        learnt.before = ItemsBefore();
        learnt.after = ItemsAfter();
        try {
            learnt.listBefore = learnt.oracle.Learn(learnt.before);
            learnt.listAfter = learnt.oracle.Learn(learnt.after);
        } catch (const std::exception& e) {
            setUpProblem = std::string("learning the lists: ") + e.what();
            return;
        }
        lists = &learnt;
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
            "position:%s; host calls by function:%s; %zu lists the inventories give\n",
            static_cast<unsigned long long>(counted.counts.allocations), library.c_str(),
            host.c_str(), lists->oracle.Lists().size());
    }

    static void Sweep(const char* kind, const std::vector<FaultPoint>& points)
    {
        ASSERT_TRUE(setUpProblem.empty()) << setUpProblem;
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
    Sweep("allocations", points);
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
    Sweep("library calls", points);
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
    Sweep("host calls", points);
}

}  // namespace
}  // namespace horlotest
