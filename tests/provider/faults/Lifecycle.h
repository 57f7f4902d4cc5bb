// One target's whole life as the host lives it (first call, refresh, list,
// notification, refresh, list, forced refresh, list, release), with one
// fault point armed or none, and every answer checked against what the
// plug-in may answer at that step:
// - before the point has fired, exactly what it answers without faults;
// - once it has fired: 7 only from the call in which it fired, 6 only when
//   that call was the failing array allocation, a first or forced call 2,
//   an array only with a list the inventory gives (ListOracle);
// - at the first poll after it fired, the recovery its kind asks for: after
//   a failure status the cache is still ready (no 2); after an operator new
//   failed on a refresh thread it is not (2), and the refresh that poll launched
//   delivers the full list;
// - once faults stop, a forced refresh delivers the full list;
// - after each release nothing is left: no library object, no CzuBStr, no
//   host string or variant (but the one string a failing HostFreeHandle kept).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "FaultPoint.h"
#include "ListOracle.h"
#include "PluginDriver.h"

namespace horlotest {

// The two inventories of the life (the notification comes from the change
// from the first to the second), their lists and the lists they allow.
struct LifeLists {
    nlohmann::json before;
    nlohmann::json after;
    NameList listBefore;
    NameList listAfter;
    ListOracle oracle;
};

class Lifecycle {
public:
    // point: null for a life without faults.
    Lifecycle(const LifeLists& lists, const FaultPoint* point);

    // Runs the life; every deviation is noted in Problems.
    void Run();
    const std::string& Problems() const { return problems_; }

private:
    // One call, and whether the point had fired before and after it.
    struct Observed {
        Answer answer;
        bool firedBefore = false;
        bool firedAfter = false;
        bool FiredInCall() const { return !firedBefore && firedAfter; }
    };

    Observed Call(int32_t forceRefresh, const char* step);
    // One call and the answer it must give.
    void ExpectRequest(int32_t forceRefresh, const char* step);
    void ExpectList(const NameList& full, const char* step);
    // The first poll after the point fired; false when its kind asks for no
    // particular recovery.
    bool ExpectRecovery(const Observed& call, const NameList& full, const char* step);
    void ReleaseAndCheck(const char* step);
    bool Settle(const char* step);

    // From now on the plug-in is held to the answers it gives without faults.
    void StopFaults();
    // Whether the point has fired and its effects may still show.
    bool Fired() const;
    bool ListAllowed(const Answer& answer, bool attributeMayLack) const;
    void Note(const std::string& problem);

    const LifeLists& lists_;
    const FaultPoint* point_;
    bool stopped_ = false;
    bool recoveryChecked_ = false;
    std::string problems_;
};

}  // namespace horlotest
