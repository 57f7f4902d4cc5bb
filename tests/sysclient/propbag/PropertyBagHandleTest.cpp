/*
 * Drives PropertyBagHandle against fake bags that count references and log each call as a method
 * number with the identifier in decimal. The first tests follow ownership: construction and
 * copying add a reference, moving hands it over, and destruction gives it back. The later ones
 * script a property's presence, status and value in the bag, read it through the handle, then
 * compare the result, the exception site and the exact call log. Since the log is compared whole,
 * an extra or reordered bag call fails a test even when the value read is right.
 */
#include "sysclient/propbag/PropertyBagHandle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sysclient/FailException.h"
#include "sysclient/UnexpectedException.h"
#include "tests/sysclient/fake/BalancedTest.h"
#include "tests/sysclient/fake/FakeBStr.h"
#include "tests/sysclient/fake/FakeBag.h"

namespace sysclient {
namespace {

using fake::FakeProperty;

// Builds the diagnostic JSON expected from an exception thrown in the handle's own source. It is
// compared as one string, so field order counts, and the line number is that of the throw: moving
// code in that source means updating the numbers passed here.
std::string Site(int line)
{
    return R"({"file":"sysclient/propbag/PropertyBagHandle","line":)" + std::to_string(line) +
           R"(,"component":"horlo_wbprovider"})";
}

// The call logs print this identifier in decimal, as 4097.
constexpr uint32_t kId = 0x1001;

// The bags are fixture members and so outlive the handles made in a test body. Tests that count
// references put their handles in an inner block, so the balance can be checked once the handles
// are gone and the bags still exist.
class PropertyBagHandleTest : public fake::BalancedTest {
protected:
    fake::FakeBag bag{"bag"};
    fake::FakeBag other{"other"};
};

TEST_F(PropertyBagHandleTest, RefusesANullBag)
{
    try {
        PropertyBagHandle handle(nullptr);
        ADD_FAILURE() << "nothing thrown";
    } catch (const UnexpectedException& e) {
        EXPECT_EQ(e.record().code, zusys::kUnexpected);
        EXPECT_EQ(e.diagnosticJson(), Site(39));
    }
}

TEST_F(PropertyBagHandleTest, EveryCopyHoldsOneReference)
{
    {
        PropertyBagHandle handle(&bag);
        EXPECT_EQ(bag.references(), 1);
        EXPECT_EQ(handle.get(), &bag);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): copying is under test
        PropertyBagHandle copy(handle);
        EXPECT_EQ(bag.references(), 2);
        PropertyBagHandle assigned(&other);
        assigned = copy;
        EXPECT_EQ(other.references(), 0) << "assignment releases the old bag";
        EXPECT_EQ(bag.references(), 3);
        // Four copies on top of handle, copy and assigned make 7 references. Erasing the first
        // element must drop exactly one, leaving 6, although the remaining elements shift down
        // over it.
        std::vector<PropertyBagHandle> list(4, handle);
        list.erase(list.begin());
        list.emplace_back(&other);
        EXPECT_EQ(bag.references(), 6);
        EXPECT_EQ(other.references(), 1);
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

// A search grows its vector one handle at a time; the growth must not copy.
TEST_F(PropertyBagHandleTest, MovesHandTheReferenceOver)
{
    {
        std::vector<PropertyBagHandle> list;
        // No reserve call here on purpose: the vector has to reallocate on its way to 100
        // elements. If growth copied handles instead of moving them, retains() would pass 100 even
        // though references() still came out right.
        for (int i = 0; i < 100; ++i) list.emplace_back(&bag);
        EXPECT_EQ(bag.retains(), 100) << "one reference per handle made, none per growth";
        PropertyBagHandle moved(std::move(list.back()));
        // The popped element has already been moved from, so destroying it must not release
        // anything; the count stays at 100 with 99 handles in the list and one outside.
        list.pop_back();
        PropertyBagHandle assigned(&other);
        assigned = std::move(moved);
        EXPECT_EQ(other.references(), 0) << "assignment releases the old bag";
        EXPECT_EQ(bag.references(), 100);
        EXPECT_EQ(bag.retains(), 100);
        EXPECT_EQ(assigned.get(), &bag);
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(PropertyBagHandleTest, PresenceIsStatusZeroOnly)
{
    const PropertyBagHandle handle(&bag);
    // Presence is stricter than success: status 1 is not an error for a read, yet here it means
    // absent. An identifier the bag does not know must also give false rather than throw.
    const struct {
        std::optional<int32_t> presence;  // none: identifier unknown to the bag
        bool present;
    } cases[] = {{0, true}, {1, false}, {zusys::kFail, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        bag.properties.clear();
        bag.calls.clear();
        if (c.presence) bag.properties[kId].presence = *c.presence;
        EXPECT_EQ(handle.HasProperty(kId), c.present);
        EXPECT_EQ(bag.calls, std::vector<std::string>{"4(4097)"});
    }
}

TEST_F(PropertyBagHandleTest, IntegerReadsReturnTheValueOrThrowAtTheReadSite)
{
    const PropertyBagHandle handle(&bag);
    // The sign of the status decides: 1 still returns the value, while -1 throws and the exception
    // carries that same status as its code.
    const struct {
        int32_t status;
        bool throws;
    } cases[] = {{0, false}, {1, false}, {zusys::kFail, true}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        bag.calls.clear();
        bag.properties[kId] =
            FakeProperty{0, c.status, -52004, 0xFFFFFFF0u, std::nullopt, std::nullopt};
        if (!c.throws) {
            EXPECT_EQ(handle.GetProperty<int32_t>(kId), -52004);
            EXPECT_EQ(handle.GetProperty<uint32_t>(kId), 0xFFFFFFF0u);
            EXPECT_EQ(bag.calls, (std::vector<std::string>{"16(4097)", "17(4097)"}));
            continue;
        }
        // The unary plus turns each lambda into a plain function pointer. Without it the two
        // lambdas would have different types and the braced list could not be deduced.
        for (const auto& read :
             {+[](const PropertyBagHandle& h) { h.GetProperty<int32_t>(kId); },
              +[](const PropertyBagHandle& h) { h.GetProperty<uint32_t>(kId); }}) {
            try {
                read(handle);
                ADD_FAILURE() << "nothing thrown";
            } catch (const HResultException& e) {
                EXPECT_EQ(e.record().code, c.status);
                EXPECT_EQ(e.diagnosticJson(), Site(309));
            }
        }
    }
}

TEST_F(PropertyBagHandleTest, TextReadsFollowTheLengthWordAndFreeTheString)
{
    const PropertyBagHandle handle(&bag);
    struct Case {
        const char* name;
        int32_t status;
        std::optional<std::wstring> text;
        std::optional<uint32_t> lengthWord;
        std::string result;  // when status >= 0
    };
    // Where a length word is given it decides how many units are converted: "abcdef" with length
    // word 2 gives "ab", and 0 gives empty text. Where none is given the whole text is expected,
    // zero units included. Unlike the integer reads, a positive status does not return the stored
    // value but an empty string.
    const Case cases[] = {
        {"plain", 0, L"abc", 3, "abc"},
        {"two-byte unit", 0, L"caf\u00e9", std::nullopt, "caf\xC3\xA9"},
        {"unit without encoding", 0, std::wstring(1, static_cast<wchar_t>(0x80000000u)),
         std::nullopt, "?"},
        {"length word 0 wins over the units", 0, L"abc", 0, ""},
        {"length word shorter than the text", 0, L"abcdef", 2, "ab"},
        {"zero units inside are kept", 0, std::wstring(L"ab\0cd", 5), std::nullopt,
         std::string("ab\0cd", 5)},
        {"no string", 0, std::nullopt, std::nullopt, ""},
        {"positive status gives empty text", 1, L"ignored", std::nullopt, ""},
        {"failing status", zusys::kFail, L"dropped", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bag.calls.clear();
        bag.properties[kId] = FakeProperty{0, c.status, 0, 0, c.text, c.lengthWord};
        if (c.status >= 0) {
            EXPECT_EQ(handle.GetProperty<std::string>(kId), c.result);
        } else {
            try {
                handle.GetProperty<std::string>(kId);
                ADD_FAILURE() << "nothing thrown";
            } catch (const HResultException& e) {
                EXPECT_EQ(e.record().code, c.status);
                EXPECT_EQ(e.diagnosticJson(), Site(309));
                // Checked inside the handler, because the string has to be gone by the time the
                // exception arrives, even when the failing call also delivered one.
                EXPECT_EQ(fake::LiveBStrCount(), 0u) << "freed before the exception";
            }
        }
        EXPECT_EQ(bag.calls, std::vector<std::string>{"20(4097)"});
        EXPECT_EQ(fake::LiveBStrCount(), 0u);
    }
}

TEST_F(PropertyBagHandleTest, DefaultsAskOnlyForPresence)
{
    const PropertyBagHandle handle(&bag);
    // The bag has no properties yet, so each call must stop after the presence query (method 4)
    // and return zero or empty text without trying a read.
    EXPECT_EQ(handle.GetPropertyOrDefault<int32_t>(kId), 0);
    EXPECT_EQ(handle.GetPropertyOrDefault<uint32_t>(kId), 0u);
    EXPECT_EQ(handle.GetPropertyOrDefault<std::string>(kId), "");
    EXPECT_EQ(bag.calls, (std::vector<std::string>{"4(4097)", "4(4097)", "4(4097)"}));

    bag.calls.clear();
    // Now present: each call logs its presence query first and then the read for its type, 16 for
    // int32_t, 17 for uint32_t and 20 for text.
    bag.properties[kId] = FakeProperty{0, 0, -3, 9, L"x", std::nullopt};
    EXPECT_EQ(handle.GetPropertyOrDefault<int32_t>(kId), -3);
    EXPECT_EQ(handle.GetPropertyOrDefault<uint32_t>(kId), 9u);
    EXPECT_EQ(handle.GetPropertyOrDefault<std::string>(kId), "x");
    EXPECT_EQ(bag.calls, (std::vector<std::string>{"4(4097)", "16(4097)", "4(4097)", "17(4097)",
                                                   "4(4097)", "20(4097)"}));

    // Presence stays 0 and only the read status fails. The default stands in for an absent
    // property, not for a failed read, so the error must reach the caller.
    bag.properties[kId].status = zusys::kFail;
    EXPECT_THROW(handle.GetPropertyOrDefault<int32_t>(kId), HResultException)
        << "a present property must read";
}

TEST_F(PropertyBagHandleTest, IndexedReadsStopAtIndex4094)
{
    constexpr uint32_t kBase = 0x101E000;
    const PropertyBagHandle handle(&bag);
    struct Case {
        const char* name;
        uint32_t base;
        uint32_t index;
        bool present;
        bool result;
        bool throws;
        std::string out;
    };
    // Index 4094 is the last one accepted. With 4095 the outcome depends on presence: an absent
    // entry just returns false, a present one throws. That lets a caller count upward until false
    // and still be told when entries run past the limit. In the last row 0xFFFFFFFF + 2 wraps to
    // identifier 1.
    const Case cases[] = {
        {"first entry", kBase, 0, true, true, false, "entry"},
        {"last entry", kBase, 4094, true, true, false, "entry"},
        {"past the last, present", kBase, 4095, true, false, true, "previous"},
        {"past the last, absent", kBase, 4095, false, false, false, "previous"},
        {"absent entry", kBase, 3, false, false, false, "previous"},
        {"identifier wraps modulo 2^32", 0xFFFFFFFFu, 2, true, true, false, "entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bag.properties.clear();
        bag.calls.clear();
        const uint32_t id = c.base + c.index;
        if (c.present) bag.properties[id] = FakeProperty{0, 0, 0, 0, L"entry", std::nullopt};
        // A marker value: it must survive both a false return and an exception, so out is written
        // only on success.
        std::string out = "previous";
        if (c.throws) {
            try {
                handle.GetIndexedProperty(c.base, c.index, out);
                ADD_FAILURE() << "nothing thrown";
            } catch (const FailException& e) {
                EXPECT_EQ(e.record().code, zusys::kFail);
                EXPECT_EQ(e.diagnosticJson(), Site(357));
            }
            // The log holds the presence query alone, so the index is rejected before any text is
            // read.
            EXPECT_EQ(bag.calls, std::vector<std::string>{"4(" + std::to_string(id) + ")"})
                << "presence comes first";
        } else {
            EXPECT_EQ(handle.GetIndexedProperty(c.base, c.index, out), c.result);
        }
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
}  // namespace sysclient
