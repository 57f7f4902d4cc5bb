// Many host threads polling the real plug-in at once while the library
// notifies, the inventory changes and references come and go: every answer
// must be one the plug-in may give, every array a list that the inventory
// gives (or the empty list a new cache starts with), and nothing may be left.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ResultSlots.h"
#include "Inventory.h"
#include "PluginHarness.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

// Runs eight polling threads for three seconds beside one that fires notifications, one that swaps
// the inventory and one that releases references, all against the same plug-in. Every poll goes
// through Stress::Call to Check, which judges the answer against lists worked out beforehand from
// the same pool and versions that produce the inventory JSON. Threads only record problems; the
// test reports them after joining. It then releases every reference and expects the library's
// objects and the host's handles to drop to zero.
constexpr auto kDuration = std::chrono::seconds(3);
constexpr int kHostThreads = 8;
// References run from 1 to 12; with three targets, each target is shared by four of them, so
// threads often meet on the same one.
constexpr uint32_t kReferences = 12;
constexpr size_t kProblemsShown = 20;

// The order matters: TargetOf indexes this array, and the columns of kVersions belong to its first
// two entries.
const char* const kTargets[] = {
    "horlo://localhost/system", "horlo://192.0.2.10/system",
    "horlo://lab-3/system",  // not listed: answered from the default target
};
constexpr size_t kListedTargets = 2;

// Pairs an inventory item with the name the plug-in is expected to list for it.
struct PoolItem {
    nlohmann::json item;
    const char* listedAs;  // null: the plug-in lists nothing for it
};

// kVersions refers to these items by position, so inserting or reordering one changes every
// version. The last item has the product code of clock-1 and differs in its eligibility, which is
// why it has no listed name.
std::vector<PoolItem> Pool()
{
    return {
        {Item("local-system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
         "horlo://localhost/system"},
        {Item("clock-1", {Eligible(), ProductCode(0x7005), OwnName("Clock-1")}), "Clock-1"},
        {Item("clock-2", {Eligible(), ProductCode(0x7C97), OwnName("Clock-2")}), "Clock-2"},
        {Item("clock-3", {Eligible(), ProductCode(0x71E9), OwnName("Clock-3")}), "Clock-3"},
        {Item("net-a", {Eligible(), Platform("ZU-Linux x64"), NetworkSystem("192.0.2.10")}),
         "horlo://192.0.2.10/system"},
        {Item("net-b", {Eligible(), Platform("Linux-ARMv7-A"), NetworkSystem("2001:db8::7")}),
         "horlo://[2001:db8::7]/system"},
        {Item("clock-off", {Eligible(0), ProductCode(0x7005), OwnName("Clock-X")}), nullptr},
    };
}

// The pool items of each listed target, one line per version of the inventory.
const std::vector<std::vector<std::vector<size_t>>> kVersions = {
    {{0, 1, 4}, {2}},
    {{0, 1, 2, 5}, {2, 3, 6}},
    {{3, 6}, {}},
    {{0, 4, 5, 1, 2, 3}, {4}},
};

std::string VersionJson(size_t version)
{
    const std::vector<PoolItem> pool = Pool();
    nlohmann::json targets = nlohmann::json::object();
    for (size_t t = 0; t < kListedTargets; ++t) {
        nlohmann::json items = nlohmann::json::array();
        // Version 1, for example, gives the first target items 0, 1, 2 and 5, and the second
        // target items 2, 3 and 6.
        for (size_t index : kVersions[version][t]) items.push_back(pool[index].item);
        targets[kTargets[t]] = items;
    }
    // The default target is what answers for the third, unlisted target.
    return nlohmann::json{{"targets", targets}, {"default_target", kTargets[0]}}.dump();
}

// For each target, every list that some version gives, and the empty list.
std::vector<std::set<std::vector<std::string>>> AllowedLists()
{
    const std::vector<PoolItem> pool = Pool();
    std::vector<std::set<std::vector<std::string>>> allowed(std::size(kTargets));
    for (size_t t = 0; t < std::size(kTargets); ++t) {
        // A poll may see a cache that has not been filled yet, so the empty list is allowed for
        // every target.
        allowed[t].insert(std::vector<std::string>{});
        // The unlisted target takes the lists of the default one: t = 2 becomes 0.
        const size_t listed = t < kListedTargets ? t : 0;
        for (const auto& version : kVersions) {
            std::vector<std::string> names;
            // Items without a listed name are skipped: version 2 gives the first target items 3
            // and 6, hence only "Clock-3".
            for (size_t index : version[listed])
                if (pool[index].listedAs != nullptr) names.emplace_back(pool[index].listedAs);
            // Lists are compared as whole vectors, so the names the plug-in returns must be in
            // this sorted order too.
            std::sort(names.begin(), names.end());
            allowed[t].insert(names);
        }
    }
    return allowed;
}

// Stands for "not written" in the caller's variable.
HostArray* untouchedBlock = nullptr;
// A real address, so that an untouched variable can be told from one the plug-in set to null.
HostArray** const untouched = &untouchedBlock;

uint32_t RandomReference(std::mt19937& random)
{
    return std::uniform_int_distribution<uint32_t>(1, kReferences)(random);
}

// Both the URL setup and Check use this mapping, so they agree on which target a reference has: 1
// and 4 give 1, 3 and 12 give 0.
size_t TargetOf(uint32_t reference)
{
    return reference % std::size(kTargets);
}

// What the threads did, and what went wrong.
class Stress {
public:
    // The clock starts at construction, so the inventory and the URLs must be in place before this
    // object is made.
    Stress()
        : allowed_(AllowedLists()),
          deadline_(std::chrono::steady_clock::now() + kDuration)
    {
    }

    void Poll(unsigned seed)
    {
        std::mt19937 random(seed);
        while (Running()) {
            // About one poll in 64 forces a refresh; the rest take the ordinary path.
            const int32_t force = std::uniform_int_distribution<int>(0, 63)(random) == 0 ? 1 : 0;
            Call(RandomReference(random), force);
        }
    }

    void Notify(unsigned seed)
    {
        std::mt19937 random(seed);
        // The names stay the same whatever inventory is loaded, so a notification may name items
        // that are not there, as with version 2.
        const char* names[] = {"clock-1", "net-a"};
        while (Running()) {
            const size_t target = std::uniform_int_distribution<size_t>(0, 2)(random);
            zusim_FireNotification(kTargets[target], ZUSIM_EVENT_ITEMS_CHANGED, names, 2);
            ++notifications_;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void Edit()
    {
        // Starts at 1 because the test has already loaded version 0, then cycles 1, 2, 3, 0.
        for (size_t version = 1; Running(); ++version) {
            const std::string json = VersionJson(version % kVersions.size());
            if (zusim_LoadInventoryJson(json.c_str(), nullptr, 0) != 0) Problem("edit refused");
            ++edits_;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void Release(unsigned seed)
    {
        std::mt19937 random(seed);
        for (unsigned round = 1; Running(); ++round) {
            // Every 25th round releases all twelve references at once and registers none itself;
            // the pollers may bring them back at any moment. The other rounds release one and poll
            // it straight away.
            if (round % 25 == 0) {
                for (uint32_t reference = 1; reference <= kReferences; ++reference)
                    Plugin().releasingAppRef(reference);
                releases_ += kReferences;
            } else {
                const uint32_t reference = RandomReference(random);
                Plugin().releasingAppRef(reference);
                ++releases_;
                Call(reference, 0);  // registers it again
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    // Reads results_ without the lock, so it may be called only after the threads are joined. The
    // same holds for Calls and Problems.
    std::string Report() const
    {
        std::string text;
        for (const auto& [result, count] : results_)
            text += "result " + std::to_string(result) + ": " + std::to_string(count) + ", ";
        return text + std::to_string(notifications_.load()) + " notifications fired, " +
               std::to_string(edits_.load()) + " inventory edits, " +
               std::to_string(releases_.load()) + " releases";
    }
    uint64_t Calls() const
    {
        uint64_t calls = 0;
        for (const auto& entry : results_) calls += entry.second;
        return calls;
    }
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    bool Running() const { return std::chrono::steady_clock::now() < deadline_; }

    void Call(uint32_t reference, int32_t force)
    {
        // Seeded with the marker so that Check can see whether the plug-in wrote the variable.
        HostArrayHandle out = untouched;
        const int32_t result =
            Plugin().getIOControlNames(reference, nullptr, nullptr, &out, nullptr, force);
        Check(reference, force, result, out);
    }

    void Check(uint32_t reference, int32_t force, int32_t result, HostArrayHandle out)
    {
        {
            // The lock ends with this block because Problem takes the same non-recursive mutex;
            // holding it further down would deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            ++results_[result];
        }
        const std::string call = "reference " + std::to_string(reference) + ", force " +
                                 std::to_string(force) + ": result " + std::to_string(result);
        if (result != HORLO_WBPROVIDER_NEW_LIST) {
            // Without a new list the array variable must be left alone. A forced call may only
            // answer that a refresh was requested; "unchanged" is valid only without force.
            const bool allowed = (result == HORLO_WBPROVIDER_REFRESH_REQUESTED ||
                                  (result == HORLO_WBPROVIDER_UNCHANGED && force == 0)) &&
                                 out == untouched;
            if (!allowed)
                Problem(call + (out != untouched ? " that wrote the array variable" : ""));
            return;
        }
        if (out == nullptr || out == untouched || force != 0)
            return Problem(call + " without an array");
        const ResultArray array = ReadResultArray(out);
        // The array belongs to the caller and is freed once its contents have been read; out must
        // not be used after this.
        wbhost_FreeResultArray(out);
        const std::vector<std::string> names = NamesIn(array);
        std::vector<std::vector<std::string>> slots = array.slots;
        // The count is the number of names plus two, so three names give 5 and an empty list gives
        // 2.
        if (array.count != static_cast<int32_t>(names.size() + 2) || slots != ExpectedSlots(names))
            return Problem(call + ": a malformed array");
        // Any version's list passes, since an edit may land between filling the cache and this
        // poll. What fails is a list mixed from several versions or belonging to another target.
        if (allowed_[TargetOf(reference)].count(names) == 0)
            Problem(call + ": a list the inventory does not give, first name " +
                    (names.empty() ? "-" : names[0]));
    }

    // Takes the lock itself, so callers must not hold it. Problems beyond the first twenty are
    // dropped to keep the output readable.
    void Problem(const std::string& problem)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (problems_.size() < kProblemsShown) problems_.push_back(problem);
    }

    // This and the deadline never change after construction, so the threads read them without
    // locking.
    const std::vector<std::set<std::vector<std::string>>> allowed_;
    const std::chrono::steady_clock::time_point deadline_;
    // Guards results_ and problems_; the three counters below are atomic instead.
    std::mutex mutex_;
    std::map<int32_t, uint64_t> results_;
    std::vector<std::string> problems_;
    std::atomic<uint64_t> notifications_{0};
    std::atomic<uint64_t> edits_{0};
    std::atomic<uint64_t> releases_{0};
};

TEST(ConcurrencyStress, HostThreadsNotificationsEditsAndReleasesTogether)
{
    Plugin();
    wbhost_Reset();
    zusim_Reset();
    ASSERT_EQ(0, zusim_LoadInventoryJson(VersionJson(0).c_str(), nullptr, 0));
    for (uint32_t reference = 1; reference <= kReferences; ++reference) {
        // Each reference gets its URL before any thread starts.
        const std::string url = kTargets[TargetOf(reference)];
        ASSERT_EQ(WBHOST_STATUS_OK, wbhost_SetAppUrl(reference, url.data(), url.size()));
    }

    const auto started = std::chrono::steady_clock::now();
    Stress stress;
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads start. Each thread
    // has its own seed, 1 to 8 here and 101 and 102 below.
    for (unsigned i = 0; i < kHostThreads; ++i)
        threads.emplace_back([&stress, i] { stress.Poll(i + 1); });
    threads.emplace_back([&stress] { stress.Notify(101); });
    threads.emplace_back([&stress] { stress.Edit(); });
    threads.emplace_back([&stress] { stress.Release(102); });
    // Everything below reads the collected results without locks and depends on this join.
    for (std::thread& thread : threads) thread.join();
    // The pollers may have registered any reference again, so all are released once more;
    // otherwise the checks below could count objects still in use.
    for (uint32_t reference = 1; reference <= kReferences; ++reference)
        Plugin().releasingAppRef(reference);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("stress: %.1f s, %llu calls (%s)\n", seconds,
                static_cast<unsigned long long>(stress.Calls()), stress.Report().c_str());
    for (const std::string& problem : stress.Problems()) ADD_FAILURE() << problem;
    // Polled rather than checked once, so objects that go away shortly after the last release are
    // not taken for leaks. The ledger text is built only on failure.
    EXPECT_TRUE(Eventually([] { return zusim_LiveTotal() == 0; })) << [] {
        char live[512];
        zusim_LedgerReport(live, sizeof live);
        return std::string(live);
    }();
    WbhostLedgerCounts host{};
    wbhost_LedgerCounts(&host);
    EXPECT_EQ(0u, host.outstanding) << "host handles left";
    EXPECT_EQ(0u, host.badFrees);
    EXPECT_EQ(0u, wbhost_VariantCount());
}

}  // namespace
}  // namespace horlotest
