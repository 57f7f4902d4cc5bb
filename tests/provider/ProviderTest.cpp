// The registry of application references and per-target caches, through the
// real plug-in: its life, sharing, release rules and the host's failures.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "PluginHarness.h"
#include "platform/host/runtime/HostControl.h"
#include "platform/sysapi/SimControl.h"
#include "ThreadStartControl.h"

namespace horlotest {
namespace {

// The clock comes first although SetUp loads it second, and the local system is named by localhost
// whatever URL the target has.
const std::vector<std::string> kListed = {"Clock-1", "horlo://localhost/system"};

class ProviderTest : public PluginTest {
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        LoadItems({
            Item("system", {Eligible(), LocalSystem(), Platform("ZU-Linux x64")}),
            Item("clock", {Eligible(), ProductCode(0x7005), OwnName("Clock-1")}),
        });
    }

    // Takes a fresh snapshot of the library's counters at each call, so a test can compare the
    // number before and after a release.
    uint64_t Unregistrations()
    {
        ZusimCounters counters{};
        zusim_GetCounters(&counters);
        return counters.unregistrations;
    }
};

TEST_F(ProviderTest, OneTargetFromFirstCallToLastRelease)
{
    SetUrl(1, "horlo://localhost");
    SetUrl(2, "horlo://localhost");

    // The refresh thread is held before its first action: not ready yet.
    HoldThreadStarts();
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    // Only an answer that carries a list, or an attempt to build one, writes the host's result;
    // "refresh requested" and "unchanged" leave it alone.
    EXPECT_FALSE(touched());
    ASSERT_TRUE(WaitForHeldThreads(1));
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    EXPECT_FALSE(touched());

    // Running and held in its search: ready, still version 100 and no names.
    zusim_CloseSearchGate();
    // The starts are released only once the search gate is closed. In the other order the refresh
    // could run to its end, and the first list handed out might already hold names.
    ReleaseThreadStarts();
    ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));
    // An empty list still counts as new, because no version has been handed out for this target
    // yet; the next call is then unchanged.
    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
    EXPECT_EQ(std::vector<std::string>{}, NamesIn(ReadResultArray(array())));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
    EXPECT_FALSE(touched());

    zusim_OpenSearchGate();
    EXPECT_EQ(kListed, CallUntilNewList(1));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
    // Reference 2 has never received a list, yet gets "unchanged": the version last handed out is
    // kept per target, not per reference.
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(2)) << "the second reference shares the record";

    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    EXPECT_FALSE(touched());
    // The refresh must have ended before reference 2 calls below, or its new version might not be
    // installed yet.
    ASSERT_TRUE(WaitForThreadsStartedHere());

    Release(1);
    EXPECT_EQ(0u, Unregistrations()) << "reference 2 keeps the registry";
    EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(2)) << "the forced refresh installed a new version";
    Release(2);
    EXPECT_EQ(1u, Unregistrations());
    EXPECT_EQ(0u, zusim_LiveTotal()) << "the cache went with the registry";

    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1)) << "a new registry and a new cache";
}

TEST_F(ProviderTest, EveryNonZeroFlagForcesARefreshAndZeroForcesNone)
{
    SetUrl(1, "horlo://localhost");
    EXPECT_EQ(kListed, ListAfterRefresh(1));
    // The values rule out narrower tests of the flag: -1 and INT32_MIN fail a check for positive
    // numbers, 2 fails a comparison with 1, and 0x100 has a zero low byte.
    for (const int32_t flag : {1, 2, -1, 0x100, INT32_MIN}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, flag))
            << "the list in hand is current: only the flag decides";
        EXPECT_FALSE(touched());
        ASSERT_TRUE(WaitForThreadsStartedHere());
        // Taking the list here makes it current again, so that the next round depends on its flag
        // alone.
        EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1))
            << "the forced refresh installed a new version";
    }
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1, 0));
}

TEST_F(ProviderTest, EqualUrlsShareOneRecordAndCaseMatters)
{
    SetUrl(1, "horlo://Lab-7");
    SetUrl(2, "horlo://Lab-7");
    SetUrl(3, "horlo://lab-7");
    EXPECT_EQ(kListed, ListAfterRefresh(1));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(2));
    // A URL differing in case has a cache of its own: its first call is 2.
    EXPECT_EQ(kListed, ListAfterRefresh(3));
    // Two references called with this URL, but one search served both.
    EXPECT_EQ(1u, zusim_SearchCount("horlo://Lab-7"));
    EXPECT_EQ(1u, zusim_SearchCount("horlo://lab-7"));
}

TEST_F(ProviderTest, TheRegistryLastsWhileAnyReferenceIsRegistered)
{
    SetUrl(1, "horlo://localhost");
    SetUrl(2, "horlo://localhost");

    Release(5);  // none registered: nothing to drop
    EXPECT_EQ(kListed, ListAfterRefresh(1));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(2));

    Release(99);  // never seen, others registered
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));

    Release(1);  // one release retires a reference seen many times
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(2));
    Release(2);
    // The last release dropped the record, so the same URL starts over with a refresh instead of
    // answering "unchanged".
    EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(2));
}

TEST_F(ProviderTest, TargetUrlFailures)
{
    struct Case {
        const char* what;
        WbhostFault fault;
        int32_t answer;
    };
    // The first three faults leave no URL to look up, so the call fails. A null handle is read as
    // an empty string, a valid key of its own, and its new record answers 2 because a refresh has
    // only just been requested.
    const Case cases[] = {
        {"status failure", WBHOST_FAULT_FAIL, 7},
        {"status failure with a handle", WBHOST_FAULT_FAIL_WITH_HANDLE, 7},
        {"negative length", WBHOST_FAULT_NEGATIVE_LENGTH, 7},
        {"null handle: the empty URL", WBHOST_FAULT_NULL_HANDLE, 2},
    };
    SetUrl(1, "horlo://localhost");
    SetUrl(2, "horlo://localhost");
    EXPECT_EQ(kListed, ListAfterRefresh(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, wbhost_InjectFault(WBHOST_FN_QUERY_APP_URL, c.fault, 1));
        EXPECT_EQ(c.answer, Call(2));
        EXPECT_FALSE(touched());
    }
    wbhost_ClearFaults();
    // Lets the refresh that the null handle case started for the empty URL end, so that its list
    // is ready for reference 3 below.
    ASSERT_TRUE(WaitForThreadsStartedHere());

    // Reference 2 stayed registered through its failed calls.
    Release(1);
    // Had reference 1 been the last one registered, its release would have dropped the record and
    // this call would request a refresh.
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(2));

    // The null handle made a record for the empty URL, which is now ready.
    EXPECT_EQ(1u, zusim_SearchCount(""));
    SetUrl(3, "");
    // The list is new to reference 3 because the call that made this record only requested the
    // refresh and handed out nothing.
    EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(3));
    EXPECT_EQ(kListed, NamesIn(ReadResultArray(array())));
}

TEST_F(ProviderTest, ATargetUrlThatIsNotUtf8FailsAndMakesNoCache)
{
    const std::string invalid[] = {
        "horlo://\xFF",          // a byte that never occurs
        "horlo://caf\xC3",       // a sequence cut short by the end
        "horlo://\x80host",      // a continuation byte in lead position
        "horlo://\xC0\xAFhost",  // an overlong form
    };
    const int threadsBefore = ThreadsStarted();
    uint32_t appRef = 1;
    for (const std::string& url : invalid) {
        SCOPED_TRACE(appRef);
        SetUrl(appRef, url);
        EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(appRef));
        EXPECT_FALSE(touched());
        EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(appRef, 1)) << "also when forced";
        ++appRef;
    }
    EXPECT_EQ(threadsBefore, ThreadsStarted()) << "no refresh was launched";
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    // The URL is refused before the library is used at all, not after a search has failed.
    EXPECT_EQ(0u, counters.frameworkCreations);

    // Valid UTF-8 beyond ASCII, beside the failing references.
    SetUrl(appRef, "horlo://caf\xC3\xA9");
    EXPECT_EQ(kListed, ListAfterRefresh(appRef));
    EXPECT_EQ(1u, zusim_SearchCount("horlo://caf\xC3\xA9"));
    // The cache made for the valid URL does not change the answer for a reference whose own URL is
    // invalid.
    EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(1));
}

TEST_F(ProviderTest, AnArrayTheHostCannotAllocateIsBuiltAgainNextTime)
{
    SetUrl(1, "horlo://localhost");
    EXPECT_EQ(kListed, ListAfterRefresh(1));
    // Without a newer version the next call would answer "unchanged" and never reach the
    // allocation that is to fail.
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1, 1));
    ASSERT_TRUE(WaitForThreadsStartedHere());

    ASSERT_EQ(0, wbhost_InjectFault(WBHOST_FN_ALLOC_ZEROED_HANDLE, WBHOST_FAULT_FAIL, 1));
    EXPECT_EQ(HORLO_WBPROVIDER_NO_MEMORY, Call(1));
    // Unlike a failed URL query, a failed allocation does write the host's result: it is set to
    // null.
    EXPECT_TRUE(touched());
    EXPECT_EQ(nullptr, array());

    // The version was not recorded as handed out when the allocation failed, so the same list is
    // built again without another refresh.
    EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
    EXPECT_EQ(kListed, NamesIn(ReadResultArray(array())));
    EXPECT_EQ(HORLO_WBPROVIDER_UNCHANGED, Call(1));
}

TEST_F(ProviderTest, AConversionFailureLeavesAPartlyFilledArrayAndTheVersionUnsent)
{
    SetUrl(1, "horlo://localhost");
    LoadItems({
        Item("a", {Eligible(), ProductCode(0x7005), OwnName("A")}),
        Item("b", {Eligible(), ProductCode(0x70AD), OwnName("B")}),
        Item("c", {Eligible(), ProductCode(0x71E9), OwnName("C")}),
    });
    // Holding the search lets the empty list go out first, so the names arrive as a version of
    // their own, still unsent when the conversion fails.
    zusim_CloseSearchGate();
    ASSERT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(1));
    ASSERT_EQ(1, zusim_WaitSearchHeld(1, kFailsafeMs));
    ASSERT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));  // the empty list of version 100
    zusim_OpenSearchGate();
    ASSERT_TRUE(WaitForThreadsStartedHere());

    // Names are converted one at a time in list order, so failing the second conversion stores "A"
    // and stops at "B".
    ASSERT_EQ(0, wbhost_InjectFault(WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_FAIL, 2));
    EXPECT_EQ(HORLO_WBPROVIDER_FAILED, Call(1));
    ASSERT_TRUE(touched());
    const ResultArray partial = ReadResultArray(array());
    // The count is still 0 although one slot is filled: it is set only after the names have been
    // converted.
    EXPECT_EQ(0, partial.count);
    // The array was allocated at full size before the first conversion: three names and the
    // trailing pair make 5 slots, and those not reached keep their zeroes.
    ASSERT_EQ(5u, partial.slots.size());
    EXPECT_EQ((Element{"n=A", "f=0x30000"}), partial.slots[0]);
    for (size_t slot = 1; slot < partial.slots.size(); ++slot) {
        EXPECT_EQ(Element{}, partial.slots[slot]) << slot;
    }

    // The injected fault is used up and the version still unsent, so a plain call delivers all
    // three names.
    EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(1));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), NamesIn(ReadResultArray(array())));
}

}  // namespace
}  // namespace horlotest
