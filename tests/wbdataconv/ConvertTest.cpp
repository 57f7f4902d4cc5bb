// Host string ownership and conversion against the stand-in host (Latin-1
// system encoding, "?" for what Latin-1 cannot hold).
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/runtime/HostControl.h"
#include "wbdataconv/AutoHostStrHandle.h"
#include "wbdataconv/convert.h"
#include "zuerr/Exception.h"

namespace {

using wbdataconv::AutoHostStrHandle;
using wbdataconv::ConvertToHostString;

// Takes the length from cnt rather than looking for a terminator, so the comparison covers exactly
// the counted bytes. The handle is dereferenced twice without a null check; pass only a filled
// one.
std::string Bytes(HostStrHandle handle)
{
    return std::string(reinterpret_cast<const char*>((*handle)->str),
                       static_cast<std::size_t>((*handle)->cnt));
}

size_t Outstanding()
{
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    return counts.outstanding;
}

size_t BadFrees()
{
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    return counts.badFrees;
}

// Each test starts from a reset host ledger, which makes the absolute counts in the tests
// meaningful. Teardown looks at bad frees before resetting, so a wrong free anywhere in a test
// fails it even if the body did not check.
class HostStringTest : public ::testing::Test {
protected:
    void SetUp() override { wbhost_Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(0u, BadFrees());
        wbhost_Reset();
    }
};

TEST_F(HostStringTest, HolderFreesWhatItHoldsOnceAndNothingWhenEmpty)
{
    {
        AutoHostStrHandle empty;
    }
    EXPECT_EQ(0u, wbhost_CallCount(WBHOST_FN_FREE_HANDLE));

    HostStrHandle made = nullptr;
    ASSERT_EQ(0, HostMakeString(&made, 3, reinterpret_cast<const unsigned char*>("abc")));
    {
        AutoHostStrHandle holder(made);
        EXPECT_EQ(made, holder.get());
    }
    // The call count runs on from the start of the test, so 1 also confirms that the empty holder
    // above freed nothing.
    EXPECT_EQ(1u, wbhost_CallCount(WBHOST_FN_FREE_HANDLE));
    EXPECT_EQ(0u, Outstanding());

    HostStrHandle kept = nullptr;
    ASSERT_EQ(0, HostMakeString(&kept, 1, reinterpret_cast<const unsigned char*>("x")));
    {
        AutoHostStrHandle holder(kept);
        EXPECT_EQ(kept, holder.release());
        EXPECT_EQ(nullptr, holder.get());
    }
    // After release() the holder's destructor must leave the string alone. It is still
    // outstanding, and the test has to free it by hand.
    EXPECT_EQ(1u, Outstanding());
    HostFreeHandle(kept);
}

TEST_F(HostStringTest, ConvertsToTheSystemEncodingAndFreesTheUtf8String)
{
    struct Case {
        std::string utf8;
        std::string system;
    };
    // The two UTF-8 bytes C3 A9 become the single Latin-1 byte E9. The three bytes E2 82 AC encode
    // a character Latin-1 lacks, so they collapse into one "?".
    const Case cases[] = {
        {"horlo://localhost/system", "horlo://localhost/system"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC-clock", "?-clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        AutoHostStrHandle holder;
        // holder.get() serves as the output slot: the converted handle is read back through the
        // same holder, which then owns it.
        ConvertToHostString(c.utf8, holder.get());
        ASSERT_NE(nullptr, holder.get());
        EXPECT_EQ(c.system, Bytes(holder.get()));
        // One string outstanding is the result itself; a second would be the intermediate UTF-8
        // string left behind.
        EXPECT_EQ(1u, Outstanding());
    }
    EXPECT_EQ(0u, Outstanding());
}

TEST_F(HostStringTest, ConvertingIntoAFilledSlotDisposesTheOldString)
{
    AutoHostStrHandle holder;
    ConvertToHostString("first", holder.get());
    const HostStrHandle first = holder.get();
    ConvertToHostString("second", holder.get());
    // The old handle is compared by address only. Its string has been disposed by now, so it must
    // not be dereferenced.
    EXPECT_NE(first, holder.get());
    EXPECT_EQ("second", Bytes(holder.get()));
    EXPECT_EQ(1u, Outstanding());
}

TEST_F(HostStringTest, HostFailuresThrowWithTheirSiteAndLeakNothing)
{
    struct Case {
        WbhostFunction function;
        WbhostFault fault;
        int line;
    };
    const Case cases[] = {
        {WBHOST_FN_MAKE_STRING, WBHOST_FAULT_FAIL, 55},
        {WBHOST_FN_MAKE_STRING, WBHOST_FAULT_FAIL_WITH_HANDLE, 55},
        {WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_FAIL, 66},
        {WBHOST_FN_UTF8_TO_SYSTEM, WBHOST_FAULT_FAIL_WITH_HANDLE, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " fault " << c.fault);
        wbhost_Reset();
        AutoHostStrHandle holder;
        // Fill the slot before injecting the fault, otherwise this conversion would be the one to
        // fail.
        ConvertToHostString("before", holder.get());
        const HostStrHandle before = holder.get();
        ASSERT_EQ(0, wbhost_InjectFault(c.function, c.fault, 0));
        try {
            ConvertToHostString("after", holder.get());
            ADD_FAILURE() << "no exception";
        } catch (const zuerr::Exception& e) {
            EXPECT_EQ(-52004, e.record()->code);
            const std::string expected =
                "{\"error_constant\":\"zuapalerr_dynamicCastFailed\","
                "\"file\":\"wbdataconv/convert\",\"line\":" +
                std::to_string(c.line) + ",\"component\":\"horlo_wbprovider\"}";
            EXPECT_EQ(expected, e.what());
        }
        // A failed conversion must leave the slot as it was. The count of 1 is the old string
        // alone, so neither the intermediate string nor a handle delivered along with the error
        // may remain.
        EXPECT_EQ(before, holder.get());
        EXPECT_EQ("before", Bytes(holder.get()));
        EXPECT_EQ(1u, Outstanding());
        wbhost_ClearFaults();
    }
}

}  // namespace
