// Runs a piece of the sweep in a child process of its own, so that a crash,
// a sanitizer's report or a hang ends only that child and is reported as
// such; the child starts from this process's state, the plug-in loaded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/FailableOperations.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {

// Positions of an interface that the library counts calls of.
constexpr uint32_t kCountedPositions = zusim::kFailablePositions;

// What one life counted: the fault points of each kind.
struct PointCounts {
    uint64_t allocations = 0;
    uint64_t libraryCalls[ZUSIM_IF_COUNT][kCountedPositions] = {};
    uint64_t hostCalls[WBHOST_FN_COUNT] = {};
};

struct ChildReport {
    bool passed = false;
    PointCounts counts;
    char problems[4096] = "";
};

// body fills the report in the child; a child that does not report
// (crashes, is killed by the watchdog after timeoutSeconds) fails with the
// reason in problems.
ChildReport Isolated(void (*body)(ChildReport&, const void*), const void* argument,
                     unsigned timeoutSeconds);

}  // namespace horlotest
