/*
 * Drives the plug-in through its two exports and turns what it writes into plain Answer values.
 * Load must come first, since Call and Release use the function pointers it fills. A round then
 * runs Begin, Call, Settle and Call again for the list, and ends with Release and a last Settle.
 * Release also stages a notification that is still under way while the plug-in lets go of its
 * application reference.
 */
#include "PluginDriver.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CodeMap.h"
#include "ThreadTracker.h"
#include "ResultSlots.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"
#include "sysapi/SysApi.h"

namespace horlotest {
namespace {

typedef int32_t (*GetIOControlNamesFn)(uint32_t, void*, void*, HostArrayHandle*, void*, int32_t);
typedef void (*ReleasingAppRefFn)(uint32_t);

constexpr uint32_t kAppRef = 1;
constexpr uint32_t kFailsafeMs = 30000;

GetIOControlNamesFn getIOControlNames = nullptr;
ReleasingAppRefFn releasingAppRef = nullptr;

// Stands for "not written" in the caller's variable.
HostArray* untouchedBlock = nullptr;

// An unreadable slot becomes the single attribute "?", which NamesIn passes over because it lacks
// the "n=" prefix.
Slot ReadSlot(HostArrayHandle array, size_t index)
{
    Slot slot;
    return ReadSlotAttributes(array, index, slot) ? slot : Slot{"?"};
}

void ReadArray(HostArrayHandle array, Answer& answer)
{
    WbhostResultInfo info{};
    if (wbhost_ReadResult(array, &info) != WBHOST_STATUS_OK) {
        // A count of -1 marks a block the host could not read; NamesIn finds no names in it.
        answer.count = -1;
        return;
    }
    answer.count = info.count;
    // The slots are copied out before the array is freed, so an Answer stays usable afterwards.
    for (size_t i = 0; i < info.slots; ++i) answer.slots.push_back(ReadSlot(array, i));
    wbhost_FreeResultArray(array);
}

ZusimCounters Counters()
{
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    return counters;
}

// The framework of the registration in force, if there is one: the one
// registered last (a life has one framework at a time).
IksSysFramework* RegisteredFramework()
{
    if (Counters().registrationsActive == 0) return nullptr;
    // The first call only asks for the number of records, the second fills the buffer.
    std::vector<ZusimRegistrationCall> calls(zusim_RegistrationCalls(nullptr, 0));
    calls.resize(zusim_RegistrationCalls(calls.data(), calls.size()));
    // Searches from the newest record back, passing over those without a sink.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->sink != nullptr)
            return static_cast<IksSysFramework*>(const_cast<void*>(call->framework));
    return nullptr;
}

}  // namespace

std::vector<std::string> NamesIn(const Answer& answer)
{
    std::vector<std::string> names;
    // The last two counted slots are trailing entries, not names: a count of 5 reads slots 0 to 2.
    // The second bound guards against a count larger than the slots read.
    for (int32_t i = 0; i + 2 < answer.count && static_cast<size_t>(i) < answer.slots.size(); ++i)
        for (const std::string& attr : answer.slots[static_cast<size_t>(i)])
            if (attr.compare(0, 2, "n=") == 0) names.push_back(attr.substr(2));
    return names;
}

void PluginDriver::Load()
{
    if (getIOControlNames != nullptr) return;
    void* library = dlopen(HORLO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        std::abort();
    }
    getIOControlNames = reinterpret_cast<GetIOControlNamesFn>(dlsym(library, "GetIOControlNames"));
    releasingAppRef = reinterpret_cast<ReleasingAppRefFn>(dlsym(library, "ReleasingAppRef"));
    if (getIOControlNames == nullptr || releasingAppRef == nullptr) std::abort();
    // Comes after dlopen, because the map covers modules that are already loaded.
    CodeMap::Build(HORLO_PLUGIN_PATH);
}

bool PluginDriver::Begin(const nlohmann::json& inventory)
{
    // The resets come first, as they would otherwise undo the target and inventory set below.
    wbhost_Reset();
    zusim_Reset();
    const std::string target = kTarget;
    return wbhost_SetAppUrl(kAppRef, target.data(), target.size()) == WBHOST_STATUS_OK &&
           LoadInventory(inventory);
}

// Used alone, it changes the inventory without the resets in Begin, so a running plug-in meets new
// items.
bool PluginDriver::LoadInventory(const nlohmann::json& inventory)
{
    const nlohmann::json file = {{"targets", {{kTarget, inventory}}}, {"default_target", kTarget}};
    return zusim_LoadInventoryJson(file.dump().c_str(), nullptr, 0) == 0;
}

Answer PluginDriver::Call(int32_t forceRefresh)
{
    // Starting from a private address tells a plug-in that wrote null from one that wrote nothing.
    HostArrayHandle out = &untouchedBlock;
    Answer answer;
    answer.code = getIOControlNames(kAppRef, nullptr, nullptr, &out, nullptr, forceRefresh);
    if (out == &untouchedBlock) return answer;
    answer.out = out == nullptr ? Answer::kNull : Answer::kArray;
    if (out != nullptr) ReadArray(out, answer);
    return answer;
}

void PluginDriver::Release()
{
    // The library keeps the framework a little beyond the plug-in's last
    // reference, so that a registration the plug-in failed to end outlives
    // its cache, and the notification held meanwhile comes after the cache.
    IksSysFramework* const kept = RegisteredFramework();
    if (kept != nullptr) kept->AddRef();
    zusim_CloseNotificationGate();
    const char* names[] = {"local-system"};
    // Waits for the held delivery only if one was fired; otherwise the wait would last until its
    // 30-second limit.
    if (zusim_FireNotification(kTarget, ZUSIM_EVENT_ITEMS_CHANGED, names, 1) > 0)
        zusim_WaitNotificationHeld(kFailsafeMs);
    std::atomic<bool> released{false};
    // The gate needs a thread of its own: releasingAppRef may block until the held Notify is over,
    // and this thread could then never open it. The released flag ends the loop when the release
    // returns without waiting.
    std::thread opener([&released] {
        while (!released.load() && Counters().endsWaitingForNotify == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        zusim_OpenNotificationGate();
    });
    releasingAppRef(kAppRef);
    released.store(true);
    opener.join();
    // The notification must be over before the extra reference goes, since that reference keeps
    // the framework alive for it.
    zusim_WaitNotificationsIdle(kFailsafeMs);
    if (kept != nullptr) kept->Release();
}

bool PluginDriver::Settle()
{
    // The two waits run one after the other with 30 seconds each, so a failure can take about a
    // minute to show.
    return zusim_WaitNotificationsIdle(kFailsafeMs) == 1 && PluginThreads::WaitIdle();
}

}  // namespace horlotest
