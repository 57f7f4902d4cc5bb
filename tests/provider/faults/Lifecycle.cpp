/*
 * Drives the plug-in through a fixed script and compares its answers with what the state of the
 * fault point permits. ExpectRequest and ExpectList go through Call, which notes whether the point
 * had fired on either side of the call; that decides between the strict rule and the tolerant one.
 * ReleaseAndCheck then looks for anything left behind. A wrong answer is noted and the script goes
 * on, while a refused inventory or refreshes that do not end cut it short.
 */
#include "Lifecycle.h"

#include <algorithm>

#include "BStrWatch.h"
#include "ResultSlots.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"
#include "provider/WbProvider.h"

namespace horlotest {
namespace {

std::string Describe(const Answer& answer)
{
    std::string text = "answer " + std::to_string(answer.code);
    if (answer.out == Answer::kUntouched) return text;
    if (answer.out == Answer::kNull) return text + " with a null array";
    text += " with count " + std::to_string(answer.count) + " [";
    for (const Slot& slot : answer.slots) {
        text += " {";
        for (const std::string& attr : slot) text += " " + attr;
        text += " }";
    }
    return text + " ]";
}

// Tries each removal in turn and keeps the order: for expected {a, b, c}, actual {a, c} matches
// when k is 1, but {c, a} never does.
bool LacksOne(const Slot& actual, const Slot& expected)
{
    if (actual.size() + 1 != expected.size()) return false;
    for (size_t k = 0; k < expected.size(); ++k) {
        Slot without = expected;
        without.erase(without.begin() + static_cast<long>(k));
        if (without == actual) return true;
    }
    return false;
}

// Whether actual is expected with at most one attribute taken away.
bool LacksAtMostOne(const std::vector<Slot>& actual, const std::vector<Slot>& expected)
{
    if (actual.size() != expected.size()) return false;
    int differing = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // A second differing slot is refused even if it too lacks just one attribute, since one
        // fault can spoil one attribute only.
        if (++differing > 1 || !LacksOne(actual[i], expected[i])) return false;
    }
    return true;
}

bool IsArrayOf(const Answer& answer, const NameList& names)
{
    // The count is two more than the names, so three names need a count of 5.
    return answer.out == Answer::kArray && answer.count == static_cast<int32_t>(names.size() + 2) &&
           answer.slots == ExpectedSlots(names);
}

}  // namespace

// Both arguments are kept by reference or pointer and have to outlive this object.
Lifecycle::Lifecycle(const LifeLists& lists, const FaultPoint* point)
    : lists_(lists),
      point_(point)
{
}

void Lifecycle::Run()
{
    if (!PluginDriver::Begin(lists_.before)) return Note("the library refuses the inventory");
    BStrWatch::Start();
    // Allocation ordinals count from here, so what Begin allocated is not among the points.
    if (point_ != nullptr) point_->Arm();
    ExpectRequest(0, "first call");
    ExpectList(lists_.listBefore, "first list");
    if (!PluginDriver::LoadInventory(lists_.after)) return Note("the library refuses the change");
    if (!Settle("refresh after the notification")) return;
    ExpectList(lists_.listAfter, "list after the notification");
    ExpectRequest(1, "forced refresh");
    ExpectList(lists_.listAfter, "list after the forced refresh");
    // If the point fired during the steps above, the same target must recover by a forced refresh.
    // Otherwise the release is the last step that can reach the point, and recovery is then tried
    // with a new first call after it.
    if (Fired()) {
        StopFaults();
        ExpectRequest(1, "forced refresh once faults stop");
        ExpectList(lists_.listAfter, "list once faults stop");
        ReleaseAndCheck("release");
        return;
    }
    ReleaseAndCheck("release");
    if (point_ == nullptr) return;
    // A sweep over ordinals taken from an earlier count would prove nothing at a point that is not
    // reached, so this is a problem in itself.
    if (!Fired()) Note("the point was never reached");
    StopFaults();
    ExpectRequest(0, "first call once faults stop");
    ExpectList(lists_.listAfter, "first list once faults stop");
    ReleaseAndCheck("release once faults stop");
}

Lifecycle::Observed Lifecycle::Call(int32_t forceRefresh, const char* step)
{
    Observed observed;
    observed.firedBefore = Fired();
    observed.answer = PluginDriver::Call(forceRefresh);
    // Read before Settle, so a point that is hit while Settle waits shows as firedBefore in the
    // next call and does not excuse this one.
    observed.firedAfter = Fired();
    // A call that answers 2 has launched a refresh; the next step comes after it.
    if (observed.answer.code == HORLO_WBPROVIDER_REFRESH_REQUESTED) Settle(step);
    return observed;
}

void Lifecycle::ExpectRequest(int32_t forceRefresh, const char* step)
{
    const Observed call = Call(forceRefresh, step);
    const Answer& answer = call.answer;
    // In either case the array must be untouched; a failure is accepted only from the very call in
    // which the point fired.
    const bool allowed = answer.out == Answer::kUntouched &&
                         (answer.code == HORLO_WBPROVIDER_REFRESH_REQUESTED ||
                          (answer.code == HORLO_WBPROVIDER_FAILED && call.FiredInCall()));
    if (!allowed) Note(std::string(step) + ": " + Describe(answer));
}

// Polls without forcing. Until the point fires only the full list will do; afterwards the answer
// code selects the rule, and a code not named below is a deviation.
void Lifecycle::ExpectList(const NameList& full, const char* step)
{
    const Observed call = Call(0, step);
    if (ExpectRecovery(call, full, step)) return;
    const Answer& answer = call.answer;
    const bool inCall = call.FiredInCall();
    bool allowed = false;
    if (!call.firedAfter) {
        allowed = answer.code == HORLO_WBPROVIDER_NEW_LIST && IsArrayOf(answer, full);
    } else if (answer.code == HORLO_WBPROVIDER_NEW_LIST) {
        // The list may be an older or partial one that the oracle knows. A missing attribute is
        // excused only in the call that the fault hit, so a later list must have complete slots.
        allowed = ListAllowed(answer, inCall && point_->FailsAttribute());
    } else if (answer.code == HORLO_WBPROVIDER_UNCHANGED ||
               answer.code == HORLO_WBPROVIDER_REFRESH_REQUESTED) {
        // Once the point has fired, the poll may bring no new list, as long as it leaves the
        // output alone.
        allowed = answer.out == Answer::kUntouched;
    } else if (answer.code == HORLO_WBPROVIDER_NO_MEMORY) {
        allowed = inCall && point_->FailsArrayAllocation() && answer.out == Answer::kNull;
    } else if (answer.code == HORLO_WBPROVIDER_FAILED) {
        // A failing call may have got as far as an array, but then it must be an empty one.
        allowed = inCall && (answer.out == Answer::kUntouched ||
                             (answer.out == Answer::kArray && answer.count == 0));
    }
    if (!allowed) Note(std::string(step) + ": " + Describe(answer));
}

// Runs its check once in a life, at the first ExpectList poll that starts with the point already
// fired; forced and first requests do not come through here. True means that the answer has been
// dealt with and ExpectList must not judge it again.
bool Lifecycle::ExpectRecovery(const Observed& call, const NameList& full, const char* step)
{
    if (!call.firedBefore || recoveryChecked_) return false;
    recoveryChecked_ = true;
    const Answer& answer = call.answer;
    const std::string at = std::string(step) + ": ";
    if (point_->FailsWithStatus()) {
        if (answer.code == HORLO_WBPROVIDER_REFRESH_REQUESTED)
            Note(at + "not ready after a failure status");
        // Only readiness is settled here; ExpectList still checks the answer itself.
        return false;
    }
    if (!point_->NewFailedOnRefreshThread()) return false;
    if (answer.code != HORLO_WBPROVIDER_REFRESH_REQUESTED || answer.out != Answer::kUntouched) {
        Note(at + "still ready after a failed refresh: " + Describe(answer));
        return true;
    }
    // Call has already waited for the refresh launched by the first poll, so this second poll must
    // find the full list.
    const Answer recovered = Call(0, step).answer;
    if (recovered.code != HORLO_WBPROVIDER_NEW_LIST || !IsArrayOf(recovered, full))
        Note(at + "the refresh after a failed one: " + Describe(recovered));
    return true;
}

void Lifecycle::ReleaseAndCheck(const char* step)
{
    PluginDriver::Release();
    // A refresh still running could hold objects legitimately, so the ledgers are read only when
    // all is quiet.
    if (!Settle(step)) return;
    const std::string at = std::string(step) + ": ";
    if (zusim_LiveTotal() != 0) {
        char live[512];
        zusim_LedgerReport(live, sizeof live);
        Note(at + "library objects left: " + live);
    }
    if (BStrWatch::Outstanding() != 0) Note(at + "CzuBStr left: " + BStrWatch::Describe());
    WbhostLedgerCounts host{};
    wbhost_LedgerCounts(&host);
    // Asks the point itself, because the Fired of this class answers false once faults stop, while
    // the handle that the host failed to free remains in the ledger.
    const size_t kept = point_ != nullptr && point_->FailsHostFree() && point_->Fired() ? 1 : 0;
    if (host.outstanding != kept)
        Note(at + std::to_string(host.outstanding) + " host handles left, " + std::to_string(kept) +
             " expected");
    if (host.badFrees != 0) Note(at + std::to_string(host.badFrees) + " bad host frees");
    if (wbhost_VariantCount() != 0) Note(at + "host variants left");
}

// Run and ReleaseAndCheck stop on false; Call ignores it, and the note alone records the problem.
bool Lifecycle::Settle(const char* step)
{
    if (PluginDriver::Settle()) return true;
    Note(std::string(step) + ": notifications or refreshes do not end");
    return false;
}

void Lifecycle::StopFaults()
{
    FaultPoint::DisarmAll();
    // The library and host counts may still lie past the ordinal, so this flag is what makes Fired
    // false and brings back the strict rule of ExpectList.
    stopped_ = true;
}

bool Lifecycle::Fired() const
{
    return point_ != nullptr && !stopped_ && point_->Fired();
}

// Accepts the layout of any one list of the oracle. Count and slots are compared with the same
// list, so a mixture of two lists does not pass.
bool Lifecycle::ListAllowed(const Answer& answer, bool attributeMayLack) const
{
    if (answer.out != Answer::kArray) return false;
    const std::set<NameList>& lists = lists_.oracle.Lists();
    return std::any_of(lists.begin(), lists.end(), [&](const NameList& names) {
        if (answer.count != static_cast<int32_t>(names.size() + 2)) return false;
        const std::vector<Slot> layout = ExpectedSlots(names);
        return answer.slots == layout || (attributeMayLack && LacksAtMostOne(answer.slots, layout));
    });
}

void Lifecycle::Note(const std::string& problem)
{
    // Problems are joined with "; ", and an empty text means that the life went as it should.
    problems_ += (problems_.empty() ? "" : "; ") + problem;
}

}  // namespace horlotest
