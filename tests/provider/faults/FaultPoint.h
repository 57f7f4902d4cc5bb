// One point of the sweep: the ordinal-th allocation made for the plug-in, the
// ordinal-th call of one operation of the stand-in library, or the
// ordinal-th call of one host function, and how that call fails.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {

struct FaultPoint {
    enum Kind { kAllocation, kLibraryCall, kHostCall };
    // How a library call fails: with a failure status and no effect, with a
    // failure status after its work, or with a positive status after its work.
    enum Strike { kFail, kFailAfterWork, kPositiveAfterWork };

    Kind kind = kAllocation;
    uint64_t ordinal = 0;  // from 1
    ZusimInterface iface = ZUSIM_IF_ENTRY;
    uint32_t position = 0;
    Strike strike = kFail;
    WbhostFunction function = WBHOST_FN_QUERY_APP_URL;
    WbhostFault hostFault = WBHOST_FAULT_FAIL;

    static FaultPoint Allocation(uint64_t ordinal);
    static FaultPoint LibraryCall(ZusimInterface iface, uint32_t position, Strike strike,
                                  uint64_t ordinal);
    static FaultPoint HostCall(WbhostFunction function, WbhostFault fault, uint64_t ordinal);

    // Arms the point in a freshly reset process.
    void Arm() const;
    // Whether the point's call has been made (and so has failed).
    bool Fired() const;
    // No fault is armed any more, of any kind.
    static void DisarmAll();

    // What the point allows that no other does: result 6, a slot that lacks
    // one attribute, one host string that the host failed to free.
    bool FailsArrayAllocation() const;
    bool FailsAttribute() const;
    bool FailsHostFree() const;
    // How the cache must come back: a library call that answers a failure
    // status leaves it ready with its last list; an operator new that failed
    // on a refresh thread (std::bad_alloc, or null to the sink's nothrow
    // creation) leaves it not ready, to refresh at the next poll.
    bool FailsWithStatus() const;
    bool NewFailedOnRefreshThread() const;

    std::string Describe() const;
};

}  // namespace horlotest
