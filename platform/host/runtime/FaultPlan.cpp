/*
 * Decides whether a given call of a host function fails, and how. Inject checks that function and
 * fault fit together before arming; OnCall both counts a call and answers its fault, so the
 * runtime asks it once per host call.
 */
#include "platform/host/runtime/FaultPlan.h"

namespace wbhost {
namespace {

bool InRange(WbhostFunction function)
{
    // The cast makes a negative value from a C caller detectable; WBHOST_FN_COUNT itself is
    // rejected.
    return static_cast<int>(function) >= 0 && function < WBHOST_FN_COUNT;
}

bool Applies(WbhostFunction function, WbhostFault fault)
{
    const bool queriesUrl = function == WBHOST_FN_QUERY_APP_URL;
    const bool converts = function == WBHOST_FN_UTF8_TO_SYSTEM;
    switch (fault) {
    case WBHOST_FAULT_FAIL:
        return true;
    case WBHOST_FAULT_FAIL_WITH_HANDLE:
        return queriesUrl || converts || function == WBHOST_FN_MAKE_STRING;
    case WBHOST_FAULT_NULL_HANDLE:
        return queriesUrl || converts;
    case WBHOST_FAULT_NEGATIVE_LENGTH:
        return queriesUrl;
    case WBHOST_FAULT_FAIL_AFTER_EFFECT:
        // The allocator answers a pointer, not a status, so it cannot report failure after its
        // effect.
        return function != WBHOST_FN_ALLOC_ZEROED_HANDLE;
    }
    return false;
}

}  // namespace

bool FaultPlan::Inject(WbhostFunction function, WbhostFault fault, uint32_t onCall)
{
    if (!InRange(function) || !Applies(function, fault)) return false;
    armed_.Disarm(function);
    armed_.Arm(function, onCall, fault);
    return true;
}

bool FaultPlan::FailsAfterEffect(std::optional<WbhostFault> fault)
{
    // An empty optional equals neither value, so a call without a fault gives false.
    return fault == WBHOST_FAULT_FAIL_WITH_HANDLE || fault == WBHOST_FAULT_FAIL_AFTER_EFFECT;
}

std::optional<WbhostFault> FaultPlan::OnCall(WbhostFunction function)
{
    return armed_.OnCall(function);
}

std::size_t FaultPlan::CallCount(WbhostFunction function) const
{
    return InRange(function) ? armed_.CallCount(function) : 0;
}

void FaultPlan::ClearFaults()
{
    armed_.DisarmAll();
}

void FaultPlan::Clear()
{
    armed_.DisarmAll();
    armed_.ResetCallCounts();
}

}  // namespace wbhost
