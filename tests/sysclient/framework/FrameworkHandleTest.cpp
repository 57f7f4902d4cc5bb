// The framework handle's own rules beyond plain forwarding: opening and
// closing, the notification sink, object results and the special cases of
// single operations.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sysclient/InvalidArgException.h"
#include "sysclient/UnexpectedException.h"
#include "tests/sysclient/fake/FailingNothrowNew.h"
#include "tests/sysclient/fake/FakeBStr.h"
#include "tests/sysclient/fake/FakeEnumStrings.h"
#include "tests/sysclient/fake/FakePlainItem.h"
#include "tests/sysclient/fake/Render.h"
#include "tests/sysclient/framework/FrameworkFixture.h"

namespace sysclient {
namespace {

// The fixture puts its fake framework behind the instantiation entry, so each handle opened here
// talks to it. Where a test checks for outstanding references, the handle lives in an inner block,
// because an open handle still holds the framework.
class FrameworkHandleTest : public FrameworkFixture {};

TEST_F(FrameworkHandleTest, OpensWithTheFlagsAndHoldsOneFrameworkReference)
{
    {
        // Built directly because Open passes true twice; two different flags also show a swap,
        // which would be recorded as "1,0".
        const boost::shared_ptr<Handle> handle = boost::make_shared<Handle>(false, true);
        EXPECT_EQ(fake::SysApi().instantiateCalls, std::vector<std::string>{"0,1"});
        EXPECT_EQ(framework.references(), 1);
    }
    EXPECT_EQ(framework.references(), 0)
        << "a handle that never registered releases only the framework";
}

TEST_F(FrameworkHandleTest, FailedOpeningThrowsAndReleasesWhatItGot)
{
    // The fake hands out the framework in spite of this status, so the constructor has a reference
    // to give back although it throws.
    fake::SysApi().instantiateStatus = zusys::kFail;
    try {
        Open();
        ADD_FAILURE() << "nothing thrown";
    } catch (const HResultException& e) {
        EXPECT_EQ(e.record().code, zusys::kFail);
        // The line number is part of the diagnostic text, so this expectation has to follow
        // whenever the handle reports the check from another line.
        EXPECT_EQ(e.diagnosticJson(), FrameworkSite(33));
    }
    // A constructor that throws never gets its own destructor run, so the release has to come from
    // a member or from the failing path itself.
    EXPECT_EQ(framework.references(), 0);
}

TEST_F(FrameworkHandleTest, RegistrationsShareOneSinkKeptAlsoWhenACallFails)
{
    CountingHandler handler;
    {
        const boost::shared_ptr<Handle> handle = Open();
        // 8 is the position of RegisterNotification.
        framework.statusAt[8] = zusys::kFail;
        EXPECT_THROW(handle->RegisterNotification("t", &handler), HResultException);
        IksSysNotificationHandler* const first = framework.lastSink;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(framework.lastContext, &handler);

        // The status would otherwise fail the two registrations below as well.
        framework.statusAt.clear();
        handle->RegisterNotification("t", &handler);
        handle->RegisterNotification("u", &handler);
        EXPECT_EQ(framework.lastSink, first);
        EXPECT_EQ(framework.calls,
                  (std::vector<std::string>{"8(t,sink,ctx)", "8(t,sink,ctx)", "8(u,sink,ctx)"}));

        // The query adds a reference to the sink, so two exist: the handle's and the one in
        // answer. Releasing through first gives that one back and leaves 1.
        void* answer = nullptr;
        ASSERT_EQ(first->QueryInterface(&IID_IksSysNotificationHandler, &answer), zusys::kOk);
        EXPECT_EQ(answer, first);
        EXPECT_EQ(first->Release(), 1u) << "the handle holds the one reference";
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(FrameworkHandleTest, TheRegisteredSinkDeliversToTheHandler)
{
    CountingHandler handler;
    const boost::shared_ptr<Handle> handle = Open();
    handle->RegisterNotification("t", &handler);
    // Two names with status 0, so one notification must pass both on and raise received to 2.
    fake::FakeEnumStrings names("names", {{0, L"a"}, {0, L"b"}});
    // The context goes back exactly as it was registered; it is how the sink tells which handler
    // is meant.
    EXPECT_EQ(framework.lastSink->Notify(framework.lastContext, 1, &names), zusys::kOk);
    EXPECT_EQ(handler.received, 2u);
}

// Notify as the library makes it, for one name; what the sink answered.
int32_t NotifyOne(IksSysNotificationHandler* sink, FrameworkNotificationHandler* context,
                  bool* drained)
{
    // With a single name, each delivered notification adds exactly 1 to received. Any recorded
    // call on the enumerator means the sink has asked it for names.
    fake::FakeEnumStrings names("names", {{0, L"a"}});
    const int32_t status = sink->Notify(context, 1, &names);
    *drained = !names.calls.empty();
    return status;
}

TEST_F(FrameworkHandleTest, AfterUnregistrationTheSinkNoLongerCallsTheHandler)
{
    // The outcome must be the same in every case: the library's answer to the unregistration makes
    // no difference to whether the handler is still called.
    const struct {
        const char* name;
        bool firstRegistrationFails;  // and is made again
        int32_t unregistrationStatus;
    } cases[] = {
        {"the library ends the registration", false, zusys::kOk},
        {"the library refuses and keeps it", false, zusys::kFail},
        {"registered again after a failure", true, zusys::kFail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHandler handler;
        CountingHandler other;
        {
            const boost::shared_ptr<Handle> handle = Open();
            // The failed attempt must not count as a registration of its own; otherwise the single
            // unregistration below would leave one behind and the handler would still be called.
            if (c.firstRegistrationFails) {
                framework.statusAt[8] = zusys::kFail;
                EXPECT_THROW(handle->RegisterNotification("target", &handler), HResultException);
                framework.statusAt.clear();
            }
            handle->RegisterNotification("target", &handler);
            handle->RegisterNotification("other", &other);
            IksSysNotificationHandler* const sink = framework.lastSink;
            // Applies to the unregistration alone. Even kFail must not surface as an exception,
            // since nothing here catches one.
            framework.statusAt[8] = c.unregistrationStatus;
            handle->UnregisterNotification("target");
            framework.statusAt.clear();

            // Starts as true, so the check for false below proves that NotifyOne has set it.
            bool drained = true;
            // For a handler no longer registered the sink still answers kOk, but leaves the names
            // unread.
            EXPECT_EQ(NotifyOne(sink, &handler, &drained), zusys::kOk);
            EXPECT_EQ(handler.received, 0u);
            EXPECT_FALSE(drained);
            // Same sink, other context: the unregistration must remove one handler and not silence
            // the whole sink.
            EXPECT_EQ(NotifyOne(sink, &other, &drained), zusys::kOk);
            EXPECT_EQ(other.received, 1u) << "the other registration goes on";
        }
        EXPECT_NO_OUTSTANDING_REFERENCES();
    }
}

TEST_F(FrameworkHandleTest, AHandlerRegisteredForTwoTargetsIsCalledUntilBothAreUnregistered)
{
    CountingHandler handler;
    const boost::shared_ptr<Handle> handle = Open();
    handle->RegisterNotification("t", &handler);
    handle->RegisterNotification("u", &handler);
    IksSysNotificationHandler* const sink = framework.lastSink;
    bool drained = false;
    // One of two registrations ends, so the next notification still arrives and received becomes
    // 1. After "u" has ended too, the same notification must leave it at 1.
    handle->UnregisterNotification("t");
    EXPECT_EQ(NotifyOne(sink, &handler, &drained), zusys::kOk);
    EXPECT_EQ(handler.received, 1u);
    handle->UnregisterNotification("u");
    EXPECT_EQ(NotifyOne(sink, &handler, &drained), zusys::kOk);
    EXPECT_EQ(handler.received, 1u);
    EXPECT_EQ(framework.calls, (std::vector<std::string>{"8(t,sink,ctx)", "8(u,sink,ctx)",
                                                         "8(t,null,null)", "8(u,null,null)"}));
}

TEST_F(FrameworkHandleTest, DestructionReleasesTheSinkBeforeTheFramework)
{
    CountingHandler handler;
    boost::shared_ptr<Handle> handle = Open();
    handle->RegisterNotification("t", &handler);
    IksSysNotificationHandler* const sink = framework.lastSink;
    sink->AddRef();  // keeps the sink alive to look at it
    // Optional, so that a callback that never ran differs from one that saw a count of 0.
    std::optional<uint32_t> sinkCountAtFrameworkRelease;
    // Called by the fake while the handle is being destroyed, at the moment the framework's count
    // reaches 0.
    framework.onLastRelease = [&] {
        // AddRef returns the new count, so one less is the count before. If the handle has let go
        // of the sink, this is 2 - 1 = 1; if it still held it, the result would be 2.
        sinkCountAtFrameworkRelease = sink->AddRef() - 1;
        sink->Release();
    };
    handle.reset();
    // The callback refers to locals of this test, while the framework belongs to the fixture and
    // outlives them.
    framework.onLastRelease = nullptr;
    EXPECT_EQ(sinkCountAtFrameworkRelease, 1u) << "only the test's reference is left";
    EXPECT_EQ(sink->Release(), 0u);
}

TEST_F(FrameworkHandleTest, ASinkThatCannotBeMadeRegistersNothing)
{
    CountingHandler handler;
    const boost::shared_ptr<Handle> handle = Open();
    try {
        // Lives only inside the try block, so it is already gone when the handler below runs and
        // when the registration is repeated.
        const fake::NothrowNewFailure failing;
        handle->RegisterNotification("t", &handler);
        ADD_FAILURE() << "nothing thrown";
    } catch (int32_t status) {
        // This failure arrives as a bare status, not as an HResultException, hence the different
        // catch.
        EXPECT_EQ(status, zusys::kOutOfMemory);
    }
    EXPECT_TRUE(framework.calls.empty());
    // The failed attempt must leave the handle usable: a second one creates the sink and reaches
    // the library.
    handle->RegisterNotification("t", &handler);
    EXPECT_EQ(framework.calls, std::vector<std::string>{"8(t,sink,ctx)"});
}

TEST_F(FrameworkHandleTest, ObjectResultsAreAskedForTheirBag)
{
    fake::FakePlainItem plain("plain");
    fake::FakePlainItem nullAnswer("null-answer", true);
    fake::FakeBag refusing("refusing");
    refusing.queryStatus = zusys::kFail;
    fake::FakeBag saysMore("says-more");
    // A positive status is a success, so the bag must be accepted; a check for anything other than
    // 0 would wrongly refuse it.
    saysMore.queryStatus = 1;
    const struct {
        const char* name;
        IUnknown* object;
        fake::FakeBag* bag;  // the result's bag, null when the operation throws
    } objects[] = {
        {"a bag", static_cast<IksSysPropertyBag*>(&made), &made},
        {"a bag answered with status 1", static_cast<IksSysPropertyBag*>(&saysMore), &saysMore},
        {"no bag interface", &plain, nullptr},
        {"bag interface answered with null", &nullAnswer, nullptr},
        {"bag interface answered with a failure and a reference",
         static_cast<IksSysPropertyBag*>(&refusing), nullptr},
        {"no object", nullptr, nullptr},
    };
    const struct {
        const char* name;
        int position;
        std::function<PropertyBagHandle(Handle&, const PropertyBagHandle&)> call;
    } operations[] = {
        {"NewPropertyBag", 10,
         [](Handle& h, const PropertyBagHandle&) { return h.NewPropertyBag(); }},
        {"GetPropertyBag", 6,
         [](Handle& h, const PropertyBagHandle&) { return h.GetPropertyBag("x"); }},
        {"QueryTextBag", 33,
         [](Handle& h, const PropertyBagHandle& b) {
             std::string text;
             return h.QueryTextBag("x", b, false, text);
         }},
    };
    // Three operations with six objects each; all three must treat the object they receive in the
    // same way.
    for (const auto& operation : operations) {
        for (const auto& object : objects) {
            SCOPED_TRACE(std::string(operation.name) + ", " + object.name);
            // Replaces the whole map, so the object of the previous operation is gone.
            framework.objectAt = {{operation.position, object.object}};
            {
                const boost::shared_ptr<Handle> handle = Open();
                const PropertyBagHandle bagHandle(&bag);
                if (object.bag != nullptr) {
                    const PropertyBagHandle result = operation.call(*handle, bagHandle);
                    EXPECT_EQ(result.get(), object.bag);
                    // The framework hands out one reference with the object and the query for the
                    // bag adds another; one of the two must be back by now.
                    EXPECT_EQ(object.bag->references(), 1) << "the result's own reference";
                } else {
                    try {
                        operation.call(*handle, bagHandle);
                        ADD_FAILURE() << "nothing thrown";
                    } catch (const UnexpectedException& e) {
                        // The code is the same for every kind of missing bag, even where the
                        // object itself answered kFail.
                        EXPECT_EQ(e.record().code, zusys::kUnexpected);
                        EXPECT_STREQ(e.diagnosticJson(),
                                     R"({"file":"sysclient/propbag/PropertyBagHandle","line":39,)"
                                     R"("component":"horlo_wbprovider"})");
                    }
                }
            }
            // Checked outside the block, after the result, the argument's handle and the framework
            // handle have let go.
            EXPECT_NO_OUTSTANDING_REFERENCES();
        }
    }
}

// Counts the calls that reach NewPropertyBag through its slot.
class CountingHandle : public Handle {
public:
    using Handle::Handle;
    // Forwards to the real method, so only the count is added. A call that bypassed the virtual
    // slot would leave newBagCalls at 0.
    PropertyBagHandle NewPropertyBag() override
    {
        ++newBagCalls;
        return Handle::NewPropertyBag();
    }
    int newBagCalls = 0;
};

TEST_F(FrameworkHandleTest, QueryTextBagWithFlagMakesAFreshBagThroughTheVirtualSlot)
{
    // It has no bag interface, so taking the result from position 33 instead of 10 would throw.
    fake::FakePlainItem unused("unused");
    framework.objectAt = {{33, &unused}, {10, &made}};
    {
        const boost::shared_ptr<CountingHandle> handle =
            boost::make_shared<CountingHandle>(true, true);
        const PropertyBagHandle bagHandle(&bag);
        // Must be overwritten by the fake's first text, even though the object of the same call is
        // discarded.
        std::string text = "sentinel";
        const PropertyBagHandle result = handle->QueryTextBag("x", bagHandle, true, text);
        EXPECT_EQ(result.get(), &made);
        EXPECT_EQ(handle->newBagCalls, 1);
        EXPECT_EQ(text, "one\xC3\xA9");
        EXPECT_EQ(framework.calls, (std::vector<std::string>{"33(x,bag,1,out,out)", "10(out)"}));
        // Checked while the handle is still open: the release must not wait for its destruction.
        EXPECT_EQ(unused.references(), 0) << "the object of position 33 is released unused";
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(FrameworkHandleTest, AnEmptyValueListIsRefusedBeforeAnyCall)
{
    const boost::shared_ptr<Handle> handle = Open();
    const PropertyBagHandle bagHandle(&bag);
    try {
        // The braces are an empty list of values; the bag itself is valid, so the list alone
        // causes the refusal.
        handle->ApplyValueList(bagHandle, {}, true);
        ADD_FAILURE() << "nothing thrown";
    } catch (const InvalidArgException& e) {
        EXPECT_EQ(e.record().code, zusys::kInvalidArg);
        EXPECT_EQ(e.diagnosticJson(), FrameworkSite(349));
    }
    // No call was recorded, so the refusal comes from the handle and not from a status of the
    // library.
    EXPECT_TRUE(framework.calls.empty());
}

TEST_F(FrameworkHandleTest, BagTextCountsByLengthWordOtherTextsStopAtTheFirstNul)
{
    // Each text is read in both ways. For "abcdef" with length word 2, reading by length gives
    // "ab", while reading to the terminator gives all six units. The first case passes its length
    // of 5 explicitly, because a plain literal would end at the inner zero.
    const struct {
        const char* name;
        std::optional<std::wstring> delivered;
        std::optional<uint32_t> lengthWord;
        std::string bagText;
        std::string text;
    } cases[] = {
        {"zero unit inside", std::wstring(L"ab\0cd", 5), std::nullopt, std::string("ab\0cd", 5),
         "ab"},
        {"length word shorter", L"abcdef", 2, "ab", "abcdef"},
        {"length word 0", L"abc", 0, "", "abc"},
        {"no string", std::nullopt, std::nullopt, "", ""},
    };
    const boost::shared_ptr<Handle> handle = Open();
    const PropertyBagHandle bagHandle(&bag);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        framework.text1 = c.delivered;
        framework.text1LengthWord = c.lengthWord;
        // The bag text is read by its length word; the two calls after it read the same delivered
        // string up to the first zero unit.
        EXPECT_EQ(handle->GetBagText(bagHandle, 1), c.bagText);
        EXPECT_EQ(handle->GetText("x", true, 1), c.text);
        std::string out;
        handle->GetTextForNumber("x", 1, out);
        EXPECT_EQ(out, c.text);
        // Checked in every round with the handle still open, so each call must free its string
        // itself.
        EXPECT_EQ(fake::LiveBStrCount(), 0u);
    }
}

TEST_F(FrameworkHandleTest, ListStringsDrainsUntilNextReturnsNonZero)
{
    // The third entry succeeds without a string and yields an empty text. The fourth fails, so its
    // "y" is dropped but still has to be freed, and the fifth is never asked for. That makes three
    // results from four calls.
    fake::FakeEnumStrings strings(
        "strings",
        {{0, L"x"}, {0, L"caf\u00e9"}, {0, std::nullopt}, {zusys::kFail, L"y"}, {0, L"never"}});
    framework.strings = &strings;
    {
        const boost::shared_ptr<Handle> handle = Open();
        EXPECT_EQ(handle->ListStrings("s"), (std::vector<std::string>{"x", "caf\xC3\xA9", ""}));
        // Both outputs must arrive cleared each time, so a variable used again has to be reset
        // before the next call.
        EXPECT_EQ(strings.calls, std::vector<std::string>(4, "Next(1,out,out)"));
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(FrameworkHandleTest, AMissingExtensionFailsAtTheOperationsCheckAndSendsNothing)
{
    // One operation for each extension and one for the auxiliary; line is where that operation's
    // own check reports from.
    const struct {
        const ZuIid* iid;
        const char* role;
        int line;
        std::function<void(Handle&, const PropertyBagHandle&)> call;
    } cases[] = {
        {&IID_IksSysFramework2, "ext1", 539,
         [](Handle& h, const PropertyBagHandle& b) {
             bool flag = false;
             std::string text;
             h.QueryBagFlags(b, true, true, flag, text);
         }},
        {&IID_IksSysFramework3, "ext2", 596,
         [](Handle& h, const PropertyBagHandle&) { h.ListBags("x"); }},
        {&IID_IksSysFramework4, "ext3", 688,
         [](Handle& h, const PropertyBagHandle& b) {
             std::string one;
             std::string two;
             h.QueryExtended("a", true, 1, "b", 2, b, one, two);
         }},
        {&IID_IksSysFramework5, "ext4", 727,
         [](Handle& h, const PropertyBagHandle&) {
             std::string out;
             h.GetTextForNumber("x", 1, out);
         }},
        {&IID_IksSysAuxiliary, "aux", 742,
         [](Handle& h, const PropertyBagHandle&) {
             std::string out;
             h.GetAuxiliaryText("x", 1, out);
         }},
    };
    // Refused outright, or handed out with a failure: the reference must go
    // back all the same.
    const int32_t answers[] = {zusys::kOk, zusys::kFail};
    for (const auto& c : cases) {
        for (const int32_t answer : answers) {
            SCOPED_TRACE(std::string(c.role) + (answer == zusys::kOk ? ", refused" : ", failed"));
            // The framework lives through the whole test, so what the previous round set or
            // recorded has to go first.
            framework.refused.clear();
            if (answer == zusys::kOk) framework.refused = {*c.iid};
            // With kFail nothing is refused: the interface is handed out together with the failing
            // status.
            framework.queryStatus = answer;
            framework.calls.clear();
            framework.queries.clear();
            {
                const boost::shared_ptr<Handle> handle = Open();
                const PropertyBagHandle bagHandle(&bag);
                try {
                    c.call(*handle, bagHandle);
                    ADD_FAILURE() << "nothing thrown";
                } catch (const HResultException& e) {
                    // The same code in both rounds: the kFail from the query is not passed on.
                    EXPECT_EQ(e.record().code, zusys::kNoInterface);
                    EXPECT_EQ(e.diagnosticJson(), FrameworkSite(c.line));
                }
            }
            EXPECT_TRUE(framework.calls.empty());
            // Exactly one query, so opening the handle asks for no extension and the operation
            // asks only for the one it needs.
            EXPECT_EQ(framework.queries, std::vector<std::string>{c.role});
            EXPECT_NO_OUTSTANDING_REFERENCES();
        }
    }
}

}  // namespace
}  // namespace sysclient
