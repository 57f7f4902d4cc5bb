// The control interface: thin forwarding to the simulator, with every
// exception kept inside (the first call may be the one that makes it).
#include "platform/sysapi/SimControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/CallGuard.h"
#include "platform/sysapi/InventoryParser.h"
#include "platform/sysapi/ItemObject.h"
#include "platform/sysapi/Ledger.h"
#include "platform/sysapi/Simulator.h"
#include "platform/sysapi/WideText.h"

using zusim::Ledger;
using zusim::Simulator;

namespace {

// Guarded also passes this as both fallback values of CallGuarded, so a caller sees the same -1
// for a bad argument and for an exception caught inside.
constexpr int kBadArgument = -1;

// C-string text of the caller as wide text; false for null or malformed UTF-8.
bool WideArgument(const char* text, std::wstring& out)
{
    return text != nullptr && zusim::Utf8ToWide(text, out);
}

// snprintf-style copy: returns the whole length, writes what fits, terminated.
size_t CopyOut(const std::string& text, char* buffer, size_t size)
{
    // A null buffer or a size of 0 only measures, and the test keeps size - 1 from wrapping
    // around. With size 4, a text of 10 bytes gets 3 bytes copied and the terminator at buffer[3];
    // the result is still 10, which tells the caller that it was cut.
    if (buffer != nullptr && size != 0) {
        const size_t length = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return text.size();
}

// The body must return an int. The void functions below return 0 from it merely to fit and ignore
// the result, so their callers do not learn of a failure.
template <typename Body>
int Guarded(Body&& body) noexcept
{
    return platform::CallGuarded<int>(kBadArgument, kBadArgument, body);
}

std::chrono::milliseconds Milliseconds(uint32_t ms)
{
    return std::chrono::milliseconds(ms);
}

// Serves both public variants, which differ only in afterWork. The operation is checked before the
// simulator is asked for, so a refused one arms nothing.
int FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal, int32_t status,
             bool afterWork)
{
    return Guarded([&] {
        if (!zusim::FaultPlan::CanFail(iface, position)) return kBadArgument;
        Simulator::Instance().Faults().FailCall(iface, position, ordinal, status, afterWork);
        return 0;
    });
}

}  // namespace

ZUSIM_API void zusim_Reset(void)
{
    Guarded([] {
        Simulator::Instance().Reset();
        return 0;
    });
}

ZUSIM_API int zusim_LoadInventoryJson(const char* json, char* error, size_t errorSize)
{
    return Guarded([&] {
        if (json == nullptr) return kBadArgument;
        // Parsing is complete before LoadInventory is called, so a text that fails to parse never
        // reaches the current inventory. TextError is caught here rather than left to Guarded,
        // which would reduce it to -1 and lose the position.
        try {
            Simulator::Instance().LoadInventory(zusim::ParseInventory(json));
            return 0;
        } catch (const zusim::TextError& problem) {
            const zusim::TextPosition at = problem.Position();
            // CopyOut accepts a null error buffer, so callers that want no message need no
            // separate path. The message is written for a TextError only; a null json returns -1
            // and leaves the buffer as it was.
            CopyOut("line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                        ": " + problem.what(),
                    error, errorSize);
            return kBadArgument;
        }
    });
}

ZUSIM_API size_t zusim_TakeInventoryError(char* buffer, size_t size)
{
    return platform::CallGuarded<size_t>(
        0, 0, [&] { return CopyOut(Simulator::Instance().TakeFileProblem(), buffer, size); });
}

ZUSIM_API int zusim_FireNotification(const char* target, int32_t eventKind,
                                     const char* const* names, size_t count)
{
    return Guarded([&] {
        std::wstring url;
        // Null names are accepted with a count of 0, because the loop below then reads none of
        // them.
        if (!WideArgument(target, url) || (names == nullptr && count != 0)) return kBadArgument;
        // All names are converted before anything is queued: if the third of three is malformed,
        // the call answers -1 and no registration gets a delivery.
        std::vector<std::wstring> wideNames(count);
        for (size_t i = 0; i < count; ++i)
            if (!WideArgument(names[i], wideNames[i])) return kBadArgument;
        return static_cast<int>(
            Simulator::Instance().Notifications().Fire(url, eventKind, wideNames));
    });
}

ZUSIM_API int zusim_WaitNotificationsIdle(uint32_t timeoutMs)
{
    return Guarded([&] {
        // A timeout gives 0 and an exception -1, so a caller should compare with 1 rather than
        // test for nonzero.
        return Simulator::Instance().Notifications().WaitIdle(Milliseconds(timeoutMs)) ? 1 : 0;
    });
}

ZUSIM_API int zusim_FailCall(ZusimInterface iface, uint32_t position, uint32_t ordinal,
                             int32_t status)
{
    return FailCall(iface, position, ordinal, status, false);
}

ZUSIM_API int zusim_FailCallAfterWork(ZusimInterface iface, uint32_t position, uint32_t ordinal,
                                      int32_t status)
{
    return FailCall(iface, position, ordinal, status, true);
}

ZUSIM_API uint64_t zusim_CallCount(ZusimInterface iface, uint32_t position)
{
    return Simulator::Instance().Faults().CallCount(iface, position);
}

ZUSIM_API int zusim_FailProperty(const char* itemName, uint32_t propertyId, int32_t status)
{
    return Guarded([&] {
        std::wstring name;
        // The name is only checked for being UTF-8 text here; it is not looked up among the items
        // of the inventory.
        if (!WideArgument(itemName, name)) return kBadArgument;
        Simulator::Instance().Faults().FailProperty(std::move(name), propertyId, status);
        return 0;
    });
}

ZUSIM_API void zusim_SetPresenceAnswersOne(int on)
{
    Guarded([&] {
        Simulator::Instance().Faults().SetPresenceAnswersOne(on != 0);
        return 0;
    });
}

ZUSIM_API void zusim_ClearFaults(void)
{
    Guarded([] {
        Simulator::Instance().Faults().Clear();
        return 0;
    });
}

ZUSIM_API void zusim_CloseSearchGate(void)
{
    Guarded([] {
        Simulator::Instance().SearchGate().Close();
        return 0;
    });
}

ZUSIM_API void zusim_OpenSearchGate(void)
{
    Guarded([] {
        Simulator::Instance().SearchGate().Open();
        return 0;
    });
}

ZUSIM_API int zusim_WaitSearchHeld(uint32_t count, uint32_t timeoutMs)
{
    return Guarded([&] {
        return Simulator::Instance().SearchGate().WaitHeld(count, Milliseconds(timeoutMs)) ? 1 : 0;
    });
}

ZUSIM_API void zusim_CloseNotificationGate(void)
{
    Guarded([] {
        Simulator::Instance().Notifications().Gate().Close();
        return 0;
    });
}

ZUSIM_API void zusim_OpenNotificationGate(void)
{
    Guarded([] {
        Simulator::Instance().Notifications().Gate().Open();
        return 0;
    });
}

ZUSIM_API int zusim_WaitNotificationHeld(uint32_t timeoutMs)
{
    return Guarded([&] {
        // The delivery thread takes up one delivery at a time, so waiting for a single held one is
        // enough and the function needs no count, unlike zusim_WaitSearchHeld.
        return Simulator::Instance().Notifications().Gate().WaitHeld(1, Milliseconds(timeoutMs))
                   ? 1
                   : 0;
    });
}

ZUSIM_API void zusim_GetCounters(ZusimCounters* out)
{
    if (out == nullptr) return;
    *out = ZusimCounters{};
    // The structure is zeroed before the guarded part, so the caller reads defined values even if
    // an exception ends the filling early.
    Guarded([&] {
        Simulator& simulator = Simulator::Instance();
        simulator.Stats().Fill(*out);
        // One GetStats call reads the notifier's four figures under a single lock, so they agree
        // with each other. The figures from Fill are read earlier and may be slightly older.
        const zusim::Notifier::Stats notifications = simulator.Notifications().GetStats();
        out->registrationsActive = notifications.active;
        out->notificationsDelivered = notifications.delivered;
        out->lastNotifyStatus = notifications.lastStatus;
        out->endsWaitingForNotify = notifications.endsWaiting;
        return 0;
    });
}

ZUSIM_API uint64_t zusim_SearchCount(const char* target)
{
    // The answer 0 covers a null or malformed target as well as one that was never searched for.
    return platform::CallGuarded<uint64_t>(0, 0, [&]() -> uint64_t {
        std::wstring url;
        return WideArgument(target, url) ? Simulator::Instance().Stats().Searches(url) : 0;
    });
}

ZUSIM_API size_t zusim_RegistrationCalls(ZusimRegistrationCall* out, size_t capacity)
{
    return platform::CallGuarded<size_t>(
        0, 0, [&] { return Simulator::Instance().Stats().CopyRegistrationCalls(out, capacity); });
}

ZUSIM_API uint32_t zusim_LiveObjects(ZusimKind kind)
{
    return Ledger::Instance().Live(kind);
}

ZUSIM_API uint32_t zusim_LiveTotal(void)
{
    return Ledger::Instance().Total();
}

ZUSIM_API size_t zusim_LedgerReport(char* buffer, size_t size)
{
    // Report builds the whole text before CopyOut touches the buffer, so if that throws, the
    // buffer keeps what it held.
    return platform::CallGuarded<size_t>(
        0, 0, [&] { return CopyOut(Ledger::Instance().Report(), buffer, size); });
}

ZUSIM_API size_t zusim_ItemName(const void* bag, char* buffer, size_t size)
{
    // The pointer goes back through the interface type it was handed out as, and only then down to
    // ItemObject. A direct cast from void would skip the adjustment needed when that base does not
    // sit at the start of the object.
    return platform::CallGuarded<size_t>(0, 0, [&] {
        // Only the address is compared until the ledger knows it as an item.
        const auto* item =
            static_cast<const zusim::ItemObject*>(static_cast<const IksSysPropertyBag*>(bag));
        // The order matters: Name reads the object's memory, so it may be called only after the
        // ledger has confirmed the address. The kind must match too, so a live object of another
        // kind is not read as an item. The empty text still terminates the buffer and gives 0.
        if (bag == nullptr || !Ledger::Instance().IsLive(item, ZUSIM_KIND_ITEM))
            return CopyOut("", buffer, size);
        return CopyOut(zusim::WideToUtf8(item->Name()), buffer, size);
    });
}

ZUSIM_API uint64_t zusim_BStrsHandedOut(void)
{
    return Ledger::Instance().BStrs();
}

ZUSIM_API void zusim_ObserveBStrs(ZusimBStrObserver observer)
{
    Ledger::Instance().ObserveBStrs(observer);
}
