/*
 * Exports the control interface as C functions that forward to the single HostRuntime. Each
 * forwarding call runs in a guard chosen by return type: a status, a size that falls back to 0, or
 * nothing. The runtime takes its own lock, so no locking happens here.
 */
#include "platform/host/runtime/HostControl.h"

#include "platform/common/CallGuard.h"
#include "platform/host/runtime/HostRuntime.h"

using platform::CallGuarded;
using wbhost::HostRuntime;
using wbhost::StatusGuarded;

namespace {

// For the functions without a status: a failed lock reads as "nothing there".
template <typename Body>
std::size_t SizeGuarded(Body&& body) noexcept
{
    return CallGuarded<std::size_t>(0, 0, body);
}

template <typename Body>
void VoidGuarded(Body&& body) noexcept
{
    // CallGuarded needs a value to return, so the body is wrapped to yield a 0 that is then
    // dropped.
    CallGuarded<int>(0, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace

extern "C" {

void wbhost_LedgerCounts(WbhostLedgerCounts* out)
{
    // The counts are zeroed before the guarded call, so that a swallowed failure leaves zeros
    // rather than whatever the caller had there.
    if (out == nullptr) return;
    *out = {};
    VoidGuarded([&] { *out = HostRuntime::Instance().LedgerCounts(); });
}

size_t wbhost_LedgerHistory(WbhostHandleRecord* out, size_t capacity)
{
    // The result may exceed capacity, in which case only the first capacity records were written.
    return SizeGuarded([&] { return HostRuntime::Instance().LedgerHistory(out, capacity); });
}

size_t wbhost_LedgerOutstanding(WbhostHandleRecord* out, size_t capacity)
{
    return SizeGuarded([&] { return HostRuntime::Instance().LedgerOutstanding(out, capacity); });
}

size_t wbhost_VariantCount(void)
{
    return SizeGuarded([] { return HostRuntime::Instance().VariantCount(); });
}

size_t wbhost_CallCount(WbhostFunction function)
{
    return SizeGuarded([&] { return HostRuntime::Instance().CallCount(function); });
}

int32_t wbhost_SetAppUrl(uint32_t appRef, const char* bytes, size_t length)
{
    return StatusGuarded([&] { return HostRuntime::Instance().SetAppUrl(appRef, bytes, length); });
}

void wbhost_ClearAppUrl(uint32_t appRef)
{
    VoidGuarded([&] { HostRuntime::Instance().ClearAppUrl(appRef); });
}

int32_t wbhost_ReadResult(HostArrayHandle array, WbhostResultInfo* info)
{
    return StatusGuarded([&] { return HostRuntime::Instance().ReadResult(array, info); });
}

int32_t wbhost_ReadElement(HostArrayHandle array, size_t slot, WbhostAttr* attrs, size_t capacity,
                           size_t* attrCount)
{
    return StatusGuarded([&] {
        return HostRuntime::Instance().ReadElement(array, slot, attrs, capacity, attrCount);
    });
}

int32_t wbhost_FreeResultArray(HostArrayHandle array)
{
    return StatusGuarded([&] { return HostRuntime::Instance().FreeResultArray(array); });
}

int32_t wbhost_InjectFault(WbhostFunction function, WbhostFault fault, uint32_t onCall)
{
    // With onCall 2, the function's next call passes and the one after it is hit.
    return StatusGuarded(
        [&] { return HostRuntime::Instance().InjectFault(function, fault, onCall); });
}

void wbhost_ClearFaults(void)
{
    VoidGuarded([] { HostRuntime::Instance().ClearFaults(); });
}

void wbhost_Reset(void)
{
    // Handles and attribute pointers obtained earlier must not be used after this.
    VoidGuarded([] { HostRuntime::Instance().Reset(); });
}

}  // extern "C"
