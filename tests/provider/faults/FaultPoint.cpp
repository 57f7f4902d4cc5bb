/*
 * Turns the description of one fault into calls on the three injectors: the allocation counter,
 * the library's control interface and the host's. The factories fill only the fields their kind
 * uses and leave the rest at their defaults, so kind must be looked at before the other fields.
 * Arm sets the fault, Fired compares the injector's count with the ordinal, and the predicates
 * tell a checker which unusual outcomes the fault excuses.
 */
#include "FaultPoint.h"

#include "AllocationFaults.h"

namespace horlotest {
namespace {

// The top bit is set, so the value is negative as int32_t (-2147467259), whereas kPositive is a
// status above zero.
constexpr int32_t kFailure = static_cast<int32_t>(0x80004005u);
constexpr int32_t kPositive = 1;

// Indexed by iface, so the order has to follow ZusimInterface; the two tables below follow
// WbhostFunction and Strike in the same way.
const char* const kInterfaceNames[] = {"entry", "framework",         "item enumerator",
                                       "item",  "string enumerator", "collection"};
const char* const kFunctionNames[] = {
    "HostQueryAppUrl",  "HostAllocZeroedHandle", "HostFreeHandle",       "HostMakeString",
    "HostUtf8ToSystem", "HostVariantSetStrAttr", "HostVariantSetU32Attr"};
const char* const kStrikeNames[] = {"fails", "fails after its work", "answers 1 after its work"};

// True only for the plain failure: a fault that strikes after the function's effect does not
// count, so it excuses none of the outcomes asked about below.
bool IsHostFailure(const FaultPoint& point, WbhostFunction function)
{
    return point.kind == FaultPoint::kHostCall && point.function == function &&
           point.hostFault == WBHOST_FAULT_FAIL;
}

}  // namespace

FaultPoint FaultPoint::Allocation(uint64_t ordinal)
{
    FaultPoint point;
    point.kind = kAllocation;
    point.ordinal = ordinal;
    return point;
}

FaultPoint FaultPoint::LibraryCall(ZusimInterface iface, uint32_t position, Strike strike,
                                   uint64_t ordinal)
{
    FaultPoint point;
    point.kind = kLibraryCall;
    point.iface = iface;
    point.position = position;
    point.strike = strike;
    point.ordinal = ordinal;
    return point;
}

FaultPoint FaultPoint::HostCall(WbhostFunction function, WbhostFault fault, uint64_t ordinal)
{
    FaultPoint point;
    point.kind = kHostCall;
    point.function = function;
    point.hostFault = fault;
    point.ordinal = ordinal;
    return point;
}

void FaultPoint::Arm() const
{
    // The allocation counter takes the ordinal in 64 bits, the library and the host take it in 32.
    const auto onCall = static_cast<uint32_t>(ordinal);
    switch (kind) {
    case kAllocation:
        AllocationFaults::FailAt(ordinal);
        return;
    case kLibraryCall:
        if (strike == kFail)
            zusim_FailCall(iface, position, onCall, kFailure);
        else
            zusim_FailCallAfterWork(iface, position, onCall,
                                    strike == kFailAfterWork ? kFailure : kPositive);
        return;
    case kHostCall:
        wbhost_InjectFault(function, hostFault, onCall);
        return;
    }
}

// For library and host calls this stays true after the hit: with ordinal 3 it is false at two
// counted calls and true from the third on. It therefore tells that the point was passed, not that
// a fault is still armed.
bool FaultPoint::Fired() const
{
    switch (kind) {
    case kAllocation:
        return AllocationFaults::Fired();
    case kLibraryCall:
        return zusim_CallCount(iface, position) >= ordinal;
    case kHostCall:
        return wbhost_CallCount(function) >= ordinal;
    }
    return false;
}

void FaultPoint::DisarmAll()
{
    // Ordinal 0 fails no allocation, and it also starts the allocation count afresh.
    AllocationFaults::FailAt(0);
    zusim_ClearFaults();
    wbhost_ClearFaults();
}

bool FaultPoint::FailsArrayAllocation() const
{
    return IsHostFailure(*this, WBHOST_FN_ALLOC_ZEROED_HANDLE);
}

bool FaultPoint::FailsAttribute() const
{
    return IsHostFailure(*this, WBHOST_FN_VARIANT_SET_STR_ATTR) ||
           IsHostFailure(*this, WBHOST_FN_VARIANT_SET_U32_ATTR);
}

bool FaultPoint::FailsHostFree() const
{
    return IsHostFailure(*this, WBHOST_FN_FREE_HANDLE);
}

bool FaultPoint::FailsWithStatus() const
{
    return kind == kLibraryCall && strike != kPositiveAfterWork;
}

// Unlike the predicates above, this depends on what has happened, not just on what was planned, so
// it means something only once the point has fired.
bool FaultPoint::NewFailedOnRefreshThread() const
{
    return kind == kAllocation && AllocationFaults::NewFailedOnPluginThread();
}

// For a library call with position 5, ordinal 2 and kFailAfterWork the text ends in "method 5 call
// #2 fails after its work".
std::string FaultPoint::Describe() const
{
    const std::string nth = "#" + std::to_string(ordinal);
    switch (kind) {
    case kAllocation:
        return "allocation " + nth + " fails";
    case kLibraryCall:
        return std::string(kInterfaceNames[iface]) + " method " + std::to_string(position) +
               " call " + nth + " " + kStrikeNames[strike];
    case kHostCall:
        return std::string(kFunctionNames[function]) + " call " + nth +
               (hostFault == WBHOST_FAULT_FAIL ? " fails" : " fails after its effect");
    }
    return "?";
}

}  // namespace horlotest
