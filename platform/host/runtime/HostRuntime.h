// The state of the stand-in host behind the seven host functions and the
// control interface: handles, variants, application URLs and planned faults,
// all behind one mutex.
//
// Every member may be called from any thread and takes the lock for its whole
// duration. Members throw std::bad_alloc when memory runs out and
// std::system_error when the lock fails; the C functions turn both into
// statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/common/CallGuard.h"
#include "platform/host/runtime/FaultPlan.h"
#include "platform/host/runtime/HandleLedger.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/host/runtime/VariantStore.h"

namespace wbhost {

// The runtime's status for a failure kept inside one of its C functions:
// running out of memory is WBHOST_STATUS_NO_MEMORY, anything else
// WBHOST_STATUS_INTERNAL.
inline constexpr platform::StatusGuard<WBHOST_STATUS_NO_MEMORY, WBHOST_STATUS_INTERNAL>
    StatusGuarded{};

class HostRuntime {
public:
    static HostRuntime& Instance();

    // The host functions, with the names of hostapi/HostApi.h.
    int32_t QueryAppUrl(uint32_t appRef, HostStrHandle* url);
    void** AllocZeroedHandle(std::size_t size);
    int32_t FreeHandle(void* handle);
    int32_t MakeString(HostStrHandle* out, int32_t byteCount, const unsigned char* bytes);
    int32_t Utf8ToSystem(HostStrHandle utf8, HostStrHandle* out);
    int32_t VariantSetStrAttr(HostVariant* slot, const unsigned char* name, HostStrHandle value);
    int32_t VariantSetU32Attr(HostVariant* slot, const unsigned char* name, uint32_t value);

    // The control functions, with the names of HostControl.h.
    WbhostLedgerCounts LedgerCounts();
    std::size_t LedgerHistory(WbhostHandleRecord* out, std::size_t capacity);
    std::size_t LedgerOutstanding(WbhostHandleRecord* out, std::size_t capacity);
    std::size_t VariantCount();
    std::size_t CallCount(WbhostFunction function);
    int32_t SetAppUrl(uint32_t appRef, const char* bytes, std::size_t length);
    void ClearAppUrl(uint32_t appRef);
    int32_t ReadResult(HostArrayHandle array, WbhostResultInfo* info);
    int32_t ReadElement(HostArrayHandle array, std::size_t slot, WbhostAttr* attrs,
                        std::size_t capacity, std::size_t* attrCount);
    int32_t FreeResultArray(HostArrayHandle array);
    int32_t InjectFault(WbhostFunction function, WbhostFault fault, uint32_t onCall);
    void ClearFaults();
    void Reset();

private:
    using Lock = std::lock_guard<std::mutex>;

    // A live block made by HostAllocZeroedHandle with room for the header, or null.
    HandleBlock* ArrayBlock(HostArrayHandle array);
    // The variant a slot refers to; false when the slot holds something that is not ours.
    bool VariantIn(HostVariant* slot, HostVariantRec*& variant) const;
    int32_t SetAttribute(HostVariant* slot, VariantAttribute attribute,
                         std::optional<WbhostFault> fault);

    std::mutex mutex_;
    HandleLedger ledger_;
    VariantStore variants_;
    FaultPlan faults_;
    std::map<uint32_t, HostStrHandle> urls_;  // host-owned blocks in ledger_
};

}  // namespace wbhost
