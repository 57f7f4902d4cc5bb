// The host's whole use of the plug-in, a thousand times over in one process:
// load it, poll until it hands out its list, have it refresh again, retire
// the last reference while that refresh runs and unload it, while another
// thread keeps firing change notifications for the target.
//
// The plug-in is linked -z nodelete (a detached refresh thread may still be
// leaving its code after the last release), so dlclose leaves it mapped and
// its static state (the empty registry pointer, its mutex, the lock of all
// reference counts) is made once per process and stays. "No plug-in memory
// left" therefore means, after every cycle: no object of the system
// library, no sink reference held for a registration, no host handle,
// string or variant; and over the cycles: the heap in use does not grow with
// their number (after the first cycles, which make what lives once per
// process, it grows by less than 8 bytes a cycle, below any heap block).
// "No thread left over": after every cycle, once its detached refresh
// threads have ended, the process has exactly the threads it had before.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationFaults.h"
#include "PluginHarness.h"
#include "ProcessThreads.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

constexpr int kCycles = 1000;
constexpr int kWarmUpCycles = 50;
constexpr uint32_t kAppRef = 7;
constexpr char kUrl[] = "horlo://localhost/system";

// What the built-in inventory lists.
const std::vector<std::string> kNames = {"TimingSync1",
                                         "TimingSync2",
                                         "horlo://192.0.2.10/system",
                                         "horlo://198.51.100.4/system",
                                         "horlo://[2001:db8::10]/system",
                                         "horlo://localhost/system"};

// The plug-in loaded the way the host loads it, unloaded when this goes.
class LoadedPlugin {
public:
    LoadedPlugin()
        : library_(dlopen(PluginPath(), RTLD_NOW | RTLD_LOCAL))
    {
        if (library_ == nullptr) {
            ADD_FAILURE() << dlerror();
            return;
        }
        exports_.library = library_;
        exports_.getIOControlNames =
            reinterpret_cast<GetIOControlNamesFn>(dlsym(library_, "GetIOControlNames"));
        exports_.releasingAppRef =
            reinterpret_cast<ReleasingAppRefFn>(dlsym(library_, "ReleasingAppRef"));
    }
    ~LoadedPlugin()
    {
        if (library_ != nullptr) {
            EXPECT_EQ(0, dlclose(library_)) << dlerror();
        }
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool usable() const
    {
        return exports_.getIOControlNames != nullptr && exports_.releasingAppRef != nullptr;
    }
    // One call; the array handed out, if any, is read into names and freed.
    int32_t Call(int32_t forceRefresh, std::vector<std::string>* names = nullptr) const
    {
        HostArrayHandle array = nullptr;
        const int32_t result =
            exports_.getIOControlNames(kAppRef, nullptr, nullptr, &array, nullptr, forceRefresh);
        if (array != nullptr) {
            if (names != nullptr) {
                *names = NamesIn(ReadResultArray(array));
            }
            EXPECT_EQ(WBHOST_STATUS_OK, wbhost_FreeResultArray(array));
        }
        return result;
    }
    void Release() const { exports_.releasingAppRef(kAppRef); }

private:
    void* library_;
    PluginExports exports_{};
};

// Fires change notifications for the target until stopped; holding pause()
// keeps it out of the library (and of the heap).
class NotificationFirer {
public:
    NotificationFirer()
        : thread_([this] { Fire(); })
    {
    }
    ~NotificationFirer()
    {
        stop_ = true;
        thread_.join();
    }
    NotificationFirer(const NotificationFirer&) = delete;
    NotificationFirer& operator=(const NotificationFirer&) = delete;

    std::mutex& pause() { return pause_; }
    // Notifications queued for a registration so far.
    uint64_t queued() const { return queued_; }

private:
    void Fire()
    {
        const char* const names[] = {"timing-module-1", "local-system"};
        while (!stop_) {
            {
                std::lock_guard<std::mutex> lock(pause_);
                const int registrations =
                    zusim_FireNotification(kUrl, ZUSIM_EVENT_ITEMS_CHANGED, names, 2);
                if (registrations > 0) {
                    queued_ += static_cast<uint64_t>(registrations);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> queued_{0};
    std::mutex pause_;
    std::thread thread_;
};

// Fresh stand-ins for the next cycle, so that their records of this one
// (ledger history, registration calls) do not count as heap growth.
void ResetStandIns(uint64_t& delivered)
{
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    delivered += counters.notificationsDelivered;
    zusim_Reset();
    wbhost_Reset();
    ASSERT_EQ(WBHOST_STATUS_OK, wbhost_SetAppUrl(kAppRef, kUrl, std::strlen(kUrl)));
}

void ExpectNothingLeftOfTheCycle(int cycle, int threadsBefore)
{
    char live[512];
    zusim_LedgerReport(live, sizeof live);
    EXPECT_EQ(0u, zusim_LiveTotal()) << "cycle " << cycle << ": library objects left: " << live;
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    EXPECT_EQ(0u, counts.outstanding) << "cycle " << cycle << ": host handles left";
    EXPECT_EQ(0u, counts.badFrees) << "cycle " << cycle;
    EXPECT_EQ(0u, wbhost_VariantCount()) << "cycle " << cycle << ": variants left";
    EXPECT_TRUE(Eventually([&] { return ThreadsInProcess() == threadsBefore; }))
        << "cycle " << cycle << ": " << ThreadsInProcess() - threadsBefore << " threads left";
}

void RunCycle(int cycle)
{
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.usable());
    std::vector<std::string> names;
    // Notifications may make the cache refresh again meanwhile; it still
    // gets there.
    ASSERT_TRUE(Eventually([&] { return plugin.Call(0, &names) == 0 && names == kNames; }))
        << "cycle " << cycle << ": no full list";
    // The refresh this launches may still run when the reference goes.
    const int32_t forced = plugin.Call(1);
    EXPECT_TRUE(forced == HORLO_WBPROVIDER_NEW_LIST || forced == HORLO_WBPROVIDER_UNCHANGED ||
                forced == HORLO_WBPROVIDER_REFRESH_REQUESTED)
        << forced;
    plugin.Release();
}

TEST(UnloadCycleTest, ThousandCyclesUnderNotificationsLeaveNoMemoryAndNoThread)
{
    uint64_t delivered = 0;
    ResetStandIns(delivered);
    NotificationFirer firer;
    const int threads = ThreadsInProcess();  // the firer's included
    std::size_t heapAfterWarmUp = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        RunCycle(cycle);
        ExpectNothingLeftOfTheCycle(cycle, threads);
        ResetStandIns(delivered);
        if (::testing::Test::HasFailure()) {
            return;
        }
        if (cycle == kWarmUpCycles) {
            std::lock_guard<std::mutex> quiet(firer.pause());
            heapAfterWarmUp = HeapBytesInUse();
        }
    }
    std::size_t heapAtEnd = 0;
    {
        std::lock_guard<std::mutex> quiet(firer.pause());
        heapAtEnd = HeapBytesInUse();
    }
    const std::size_t allowed = std::size_t{8} * (kCycles - kWarmUpCycles);
    EXPECT_LE(heapAtEnd, heapAfterWarmUp + allowed)
        << "heap grew by " << heapAtEnd - heapAfterWarmUp << " bytes over "
        << kCycles - kWarmUpCycles << " cycles";
    EXPECT_GT(firer.queued(), 0u) << "no notification reached a registration";
    EXPECT_GT(delivered, 0u) << "no notification was delivered";
    std::printf("%d cycles, %llu notifications queued, %llu delivered, heap %+lld bytes\n", kCycles,
                static_cast<unsigned long long>(firer.queued()),
                static_cast<unsigned long long>(delivered),
                static_cast<long long>(heapAtEnd) - static_cast<long long>(heapAfterWarmUp));
}

}  // namespace
}  // namespace horlotest
