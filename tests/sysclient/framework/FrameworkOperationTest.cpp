// Every operation of the framework handle against one table: which position
// it calls with which arguments, where it checks, and what it stores before
// and after the check.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "sysclient/ImportException.h"
#include "tests/sysclient/fake/FakePlainItem.h"
#include "tests/sysclient/fake/Render.h"
#include "tests/sysclient/framework/FrameworkFixture.h"
#include "zu/core/Exception.h"

namespace sysclient {
namespace {

// The caller's variables, preset to sentinels.
struct Variables {
    // Starts with one counted reference, so results=1 in Stored() means the operation left the
    // list alone. Import replaces the list, and the row for it expects results=0.
    explicit Variables(IUnknown* stale) { results.push_back(ComRef<IUnknown>::Share(stale)); }

    // The first text holds a two-byte UTF-8 sequence, so a conversion that passed bytes through
    // one by one would show in the recorded call. The other two are plain and differ from each
    // other, so swapped arguments show as well.
    std::string texts[3] = {"a\xC3\xA9", "b", "c"};
    bool flag = false;
    int32_t number = 0x5EED;
    std::string text1 = "sentinel1";
    std::string text2 = "sentinel2";
    // Starts as true because the Import row expects false afterwards; with false as the preset, a
    // missing store would go unnoticed.
    bool inOut = true;
    ItemReferences results;
    std::string result = "none";  // what the operation returned, rendered

    // Puts everything an operation may write through a reference into one text, so a single
    // comparison also catches a write to the wrong variable. The rendered return value is left out
    // and compared separately.
    std::string Stored() const
    {
        return "flag=" + std::to_string(flag) + " number=" + std::to_string(number) +
               " text1=" + text1 + " text2=" + text2 + " inOut=" + std::to_string(inOut) +
               " results=" + std::to_string(results.size());
    }
};

// Builds the expected counterpart of Variables::Stored(), so both must keep the same labels and
// order. The defaults are the presets of inOut and results, which is why Import alone passes them.
// For example, Stored(true, 0x5EED, "x", "y") gives "flag=1 number=24301 text1=x text2=y inOut=1
// results=1".
std::string Stored(bool flag, int32_t number, const std::string& text1, const std::string& text2,
                   bool inOut = true, std::size_t results = 1)
{
    return "flag=" + std::to_string(flag) + " number=" + std::to_string(number) +
           " text1=" + text1 + " text2=" + text2 + " inOut=" + std::to_string(inOut) +
           " results=" + std::to_string(results);
}

// Must match the presets in Variables. It has to be defined above kOperations, which copies it
// during initialization, and objects of one source file are initialized in the order of their
// definitions.
const std::string kUntouched = Stored(false, 0x5EED, "sentinel1", "sentinel2");
const std::string kDelivered = "one\xC3\xA9";  // the fake's first text, as UTF-8

// Says when the returned status is checked. With kC the check comes before the outputs are stored,
// so a failure leaves the caller's variables as they were. With kO the outputs are stored first
// and the delivered text becomes the exception's message. kUnchecked ignores a failure. kImport
// stores first like kO, but throws an ImportException with an empty message.
enum class Order { kC, kO, kUnchecked, kImport };

struct Operation {
    const char* name;
    std::function<void(Handle&, const PropertyBagHandle&, Variables&)> call;
    std::string interface;  // asked of the framework besides itself; "" for none
    std::string arguments;  // the call as the fake records it
    // Handed to FrameworkSite() to build the diagnostic expected from a failure, so it has to
    // follow the place of the check. It is 0 for the unchecked operation, where it is not read.
    int line;
    Order order;
    // Sets the number of rounds in the invalid UTF-8 test. A value that is too small leaves a text
    // argument untested.
    int texts;           // text arguments, which are texts[0..texts)
    // Also expected after a failure, unless the order is kC.
    std::string stored;  // the caller's variables after success
    std::string result;  // the rendered result after success
};

// Test names and messages show the operation by name.
void PrintTo(const Operation& op, std::ostream* os)
{
    *os << op.name;
}

// Reduces a returned list to its length, which is "0" in every row that uses it; the contents of
// filled lists are the subject of the search tests.
template <class List>
std::string Count(const List& list)
{
    return std::to_string(list.size());
}

std::string NameOf(const PropertyBagHandle& handle)
{
    return fake::Name(handle.get());
}

// A function-local static lives until the program ends, so the raw pointer given to the handle
// stays valid whatever the handle's lifetime.
FrameworkNotificationHandler* Handler()
{
    static CountingHandler handler;
    return &handler;
}

const std::string kA = "a\\u{e9}";  // texts[0] as the fake renders it

const std::vector<Operation> kOperations = {
    {"NewPropertyBag",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         // The returned handle is a temporary that ends with this statement, so only the name
         // survives and no reference is left for the final count.
         v.result = NameOf(h.NewPropertyBag());
     },
     "", "10(out)", 215, Order::kC, 0, kUntouched, "made"},
    {"FindHardware",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = Count(h.FindHardware(v.texts[0]));
     },
     "", "3(" + kA + ",out)", 230, Order::kC, 1, kUntouched, "0"},
    {"FindHardwareWithBag",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         v.result = Count(h.FindHardwareWithBag(v.texts[0], 9, b));
     },
     "", "4(" + kA + ",9,bag,out)", 247, Order::kC, 1, kUntouched, "0"},
    {"ListStrings",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = Count(h.ListStrings(v.texts[0]));
     },
     "", "5(" + kA + ",out)", 261, Order::kC, 1, kUntouched, "0"},
    {"GetPropertyBag",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = NameOf(h.GetPropertyBag(v.texts[0]));
     },
     "", "6(" + kA + ",out)", 287, Order::kC, 1, kUntouched, "made"},
    {"ListInterfaces",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = Count(h.ListInterfaces(v.texts[0]));
     },
     "", "7(" + kA + ",out)", 302, Order::kC, 1, kUntouched, "0"},
    {"RegisterNotification",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.RegisterNotification(v.texts[0], Handler());
     },
     "", "8(" + kA + ",sink,ctx)", 329, Order::kC, 1, kUntouched, "none"},
    {"UnregisterNotification",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         // Goes through the same position 8 as registering, with null for both the sink and the
         // context. This is the one operation whose failing status is not reported.
         h.UnregisterNotification(v.texts[0]);
     },
     "", "8(" + kA + ",null,null)", 0, Order::kUnchecked, 1, kUntouched, "none"},
    {"ApplyValueList",
     [](Handle& h, const PropertyBagHandle& b, Variables&) {
         // The list travels as a count followed by its values, hence 3 and then [1,2,3] in the
         // recorded call.
         h.ApplyValueList(b, {1, 2, 3}, true);
     },
     "", "9(bag,3,[1,2,3],1)", 354, Order::kC, 0, kUntouched, "none"},
    {"ApplyTextNumber",
     [](Handle& h, const PropertyBagHandle&, Variables& v) { h.ApplyTextNumber(v.texts[0], 11); },
     "", "11(" + kA + ",11)", 362, Order::kC, 1, kUntouched, "none"},
    {"Invoke", [](Handle& h, const PropertyBagHandle&, Variables&) { h.Invoke(); }, "", "12()", 368,
     Order::kC, 0, kUntouched, "none"},
    {"QueryTextPair",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.QueryTextPair(v.texts[0], v.texts[1], -5, v.flag, v.text1, v.text2);
     },
     "", "13(" + kA + ",b,-5,out,out,out)", 384, Order::kC, 2,
     Stored(true, 0x5EED, kDelivered, "two"), "none"},
    {"QueryBag",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         h.QueryBag(b, true, v.flag, v.text1);
     },
     "", "14(bag,1,out,out)", 403, Order::kO, 0, Stored(true, 0x5EED, kDelivered, "sentinel2"),
     "none"},
    {"ApplyTextTriple",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.ApplyTextTriple(v.texts[0], v.texts[1], v.texts[2]);
     },
     "", "15(" + kA + ",b,c)", 418, Order::kC, 3, kUntouched, "none"},
    {"GetBagText",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) { v.result = h.GetBagText(b, 12); },
     "", "16(bag,12,out)", 426, Order::kC, 0, kUntouched, kDelivered},
    {"ApplyTextFlag",
     [](Handle& h, const PropertyBagHandle&, Variables& v) { h.ApplyTextFlag(v.texts[0], true); },
     "", "17(" + kA + ",1)", 441, Order::kC, 1, kUntouched, "none"},
    {"GetText",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = h.GetText(v.texts[0], false, 13);
     },
     "", "22(" + kA + ",0,13,out)", 454, Order::kC, 1, kUntouched, kDelivered},
    {"ApplyTextsAndBag",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         h.ApplyTextsAndBag(v.texts[0], v.texts[1], true, v.texts[2], b);
     },
     "", "23(" + kA + ",b,1,c,bag)", 470, Order::kC, 3, kUntouched, "none"},
    {"ApplyTexts",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.ApplyTexts(v.texts[0], v.texts[1], false, v.texts[2]);
     },
     "", "24(" + kA + ",b,0,c)", 487, Order::kC, 3, kUntouched, "none"},
    {"ApplyTextPair",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.ApplyTextPair(v.texts[0], v.texts[1]);
     },
     "", "25(" + kA + ",b)", 499, Order::kC, 2, kUntouched, "none"},
    {"QueryTextValue",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         // The number needs all 64 bits: cut to 32 it would be recorded as 2596069104 instead of
         // 1311768467463790320.
         h.QueryTextValue(v.texts[0], 0x123456789ABCDEF0u, v.number, v.text1);
     },
     "", "26(" + kA + ",1311768467463790320,out,out)", 515, Order::kO, 1,
     Stored(false, 7, kDelivered, "sentinel2"), "none"},
    {"ApplyFlag", [](Handle& h, const PropertyBagHandle&, Variables&) { h.ApplyFlag(true); }, "",
     "27(1)", 523, Order::kC, 0, kUntouched, "none"},
    {"QueryBagFlags",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         // From here on the rows name an extension interface, which the handle has to ask the
         // framework for before it can make the call.
         h.QueryBagFlags(b, true, false, v.flag, v.text1);
     },
     "ext1", "28(bag,1,0,out,out)", 539, Order::kO, 0,
     Stored(true, 0x5EED, kDelivered, "sentinel2"), "none"},
    {"QueryTextBag",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         // Delivers through two routes, the returned bag and text1. On failure text1 has already
         // been stored while the result stays "none", since the exception prevents the assignment.
         v.result = NameOf(h.QueryTextBag(v.texts[0], b, false, v.text1));
     },
     "ext1", "33(" + kA + ",bag,0,out,out)", 556, Order::kO, 1,
     Stored(false, 0x5EED, kDelivered, "sentinel2"), "made"},
    {"QueryTextNumber",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.QueryTextNumber(v.texts[0], 14, v.flag, v.text1);
     },
     "ext1", "34(" + kA + ",14,out,out)", 585, Order::kO, 1,
     Stored(true, 0x5EED, kDelivered, "sentinel2"), "none"},
    {"ListBags",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         v.result = Count(h.ListBags(v.texts[0]));
     },
     "ext2", "35(" + kA + ",out)", 596, Order::kC, 1, kUntouched, "0"},
    {"Import",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         // The single bag is sent inside the collection prepared by SetUp, the absent second list
         // as null, and the empty entry list as count 0 with a null pointer. inOut goes in as 1
         // and comes back false, and the stale reference gives way to an empty list.
         h.Import(v.texts[0], {b}, nullptr, 15, {}, true, v.inOut, v.results);
     },
     "ext2", "36(" + kA + ",coll,null,15,0,null,1,in=1,out)", 666, Order::kImport, 1,
     Stored(false, 0x5EED, "sentinel1", "sentinel2", false, 0), "none"},
    {"QueryExtended",
     [](Handle& h, const PropertyBagHandle& b, Variables& v) {
         h.QueryExtended(v.texts[0], true, 16, v.texts[1], 17, b, v.text1, v.text2);
     },
     "ext3", "37(" + kA + ",1,16,b,17,bag,out,out)", 688, Order::kC, 2,
     Stored(false, 0x5EED, kDelivered, "two"), "none"},
    {"GetTextForPair",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.GetTextForPair(v.texts[0], 18, v.texts[1], v.text1);
     },
     "ext4", "38(" + kA + ",18,b,out)", 711, Order::kO, 2,
     Stored(false, 0x5EED, kDelivered, "sentinel2"), "none"},
    {"GetTextForNumber",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         h.GetTextForNumber(v.texts[0], 19, v.text1);
     },
     "ext4", "39(" + kA + ",19,out)", 727, Order::kO, 1,
     Stored(false, 0x5EED, kDelivered, "sentinel2"), "none"},
    {"GetAuxiliaryText",
     [](Handle& h, const PropertyBagHandle&, Variables& v) {
         // Recorded with the prefix "aux" because this is position 4 of a separate interface, and
         // a bare 4 would read as FindHardwareWithBag.
         h.GetAuxiliaryText(v.texts[0], 20, v.text1);
     },
     "aux", "aux4(" + kA + ",20,out)", 742, Order::kO, 1,
     Stored(false, 0x5EED, kDelivered, "sentinel2"), "none"},
};

// Finds the key under which the fake looks up a status. std::stoi stops at the first character
// that is not a digit, so "13(a,b)" gives 13. The auxiliary call has to be recognised first,
// because std::stoi throws on a text that starts with a letter.
int Position(const Operation& op)
{
    const std::string& call = op.arguments;
    return call.rfind("aux4", 0) == 0 ? fake::kAuxiliaryPosition4 : std::stoi(call);
}

class FrameworkOperationTest : public FrameworkFixture,
                               public ::testing::WithParamInterface<Operation> {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // Positions 6, 10 and 33 are the three calls that return a bag; each row for them expects
        // the name "made".
        framework.objectAt = {{6, &made}, {10, &made}, {33, &made}};
        fake::SysApi().collections = {&collection};
    }

    // The queries are compared as a whole list, so an operation that asks for an interface it does
    // not need, or asks twice, fails.
    std::vector<std::string> Queries() const
    {
        if (GetParam().interface.empty()) return {};
        return {GetParam().interface};
    }

    fake::FakePlainItem stale{"stale"};
};

TEST_P(FrameworkOperationTest, ForwardsOneCallAndStoresItsOutputs)
{
    const Operation& op = GetParam();
    {
        // The variables and handles live in an inner block, so all their references are gone
        // before the count that follows it.
        Variables variables(&stale);
        const boost::shared_ptr<Handle> handle = Open();
        const PropertyBagHandle bagHandle(&bag);
        op.call(*handle, bagHandle, variables);
        // Comparing the complete list of calls also rules out a second call to the library.
        EXPECT_EQ(framework.calls, std::vector<std::string>{op.arguments});
        EXPECT_EQ(framework.queries, Queries());
        EXPECT_EQ(variables.Stored(), op.stored);
        EXPECT_EQ(variables.result, op.result);
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_P(FrameworkOperationTest, FailingStatusIsCheckedInItsOrder)
{
    const Operation& op = GetParam();
    // Only the position under test fails.
    framework.statusAt[Position(op)] = zusys::kFail;
    {
        Variables variables(&stale);
        const boost::shared_ptr<Handle> handle = Open();
        const PropertyBagHandle bagHandle(&bag);
        // The failure must pass without a trace: no exception, and the same stored values as after
        // success.
        if (op.order == Order::kUnchecked) {
            EXPECT_NO_THROW(op.call(*handle, bagHandle, variables));
            EXPECT_EQ(variables.Stored(), op.stored);
        } else {
            try {
                op.call(*handle, bagHandle, variables);
                ADD_FAILURE() << "nothing thrown";
            } catch (const HResultException& e) {
                EXPECT_EQ(e.record().code, zusys::kFail);
                EXPECT_EQ(e.diagnosticJson(), FrameworkSite(op.line));
                const bool describedBySystem = op.order == Order::kO;
                EXPECT_STREQ(e.what(), describedBySystem ? kDelivered.c_str() : "");
                // The handler catches by base class, so the exact type needs its own check. typeid
                // on the reference yields the type of the object actually thrown.
                EXPECT_EQ(typeid(e), op.order == Order::kImport ? typeid(ImportException)
                                                                : typeid(HResultException));
            }
            EXPECT_EQ(variables.Stored(), op.order == Order::kC ? kUntouched : op.stored);
            EXPECT_EQ(variables.result, "none");
        }
        // The failing call is recorded exactly once, so it was neither skipped nor repeated.
        EXPECT_EQ(framework.calls, std::vector<std::string>{op.arguments});
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_P(FrameworkOperationTest, InvalidUtf8InAnyTextSendsNothing)
{
    const Operation& op = GetParam();
    // Breaks one text per round and keeps the others valid, so a late conversion is caught too.
    // ApplyTextTriple takes three rounds; rows without texts take none.
    for (int invalid = 0; invalid < op.texts; ++invalid) {
        SCOPED_TRACE("text " + std::to_string(invalid));
        {
            Variables variables(&stale);
            variables.texts[invalid] = kInvalidUtf8;
            const boost::shared_ptr<Handle> handle = Open();
            const PropertyBagHandle bagHandle(&bag);
            EXPECT_THROW(op.call(*handle, bagHandle, variables),
                         zu::core::exception::InvalidSequence);
            EXPECT_EQ(variables.Stored(), kUntouched);
        }
        // All texts must be converted before the handle asks for an extension, creates a
        // collection or makes the call. These records are not cleared between rounds, so each
        // check also covers the rounds before it.
        EXPECT_TRUE(framework.calls.empty());
        EXPECT_TRUE(framework.queries.empty());
        EXPECT_EQ(fake::SysApi().collectionCalls, 0);
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

// The operation's name becomes the last part of the test name, so names in the table must be
// unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllOperations, FrameworkOperationTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sysclient
