/*
 * Checks the reference counts around an ImportException and that it can be caught as
 * HResultException. The fake items are fixture members, so they still exist when the base fixture
 * checks the balance, while handles and exceptions live in inner scopes that close before that. In
 * the first test each scope that ends must lower both counts by one, from 3 to 0.
 */
#include "sysclient/ImportException.h"

#include <gtest/gtest.h>

#include "tests/sysclient/fake/BalancedTest.h"
#include "tests/sysclient/fake/FakePlainItem.h"

namespace sysclient {
namespace {

class ImportExceptionTest : public fake::BalancedTest {
protected:
    fake::FakePlainItem first{"first"};
    fake::FakePlainItem second{"second"};
};

TEST_F(ImportExceptionTest, HoldsOneReferenceOfItsOwnPerItemWhileItLives)
{
    {
        // The empty reference must keep its place: the exception's list has size 3 and the real
        // items stay at indexes 1 and 2.
        const ItemReferences items = {ComRef<IUnknown>(), ComRef<IUnknown>::Share(&first),
                                      ComRef<IUnknown>::Share(&second)};
        {
            const ImportException e(zusys::kFail, {"f", 666, kComponentName}, items);
            // One reference belongs to items, the other to e.
            EXPECT_EQ(first.references(), 2);
            EXPECT_EQ(second.references(), 2);
            ASSERT_EQ(e.items().size(), 3u);
            EXPECT_EQ(e.items()[0].get(), nullptr);
            EXPECT_EQ(e.items()[1].get(), &first);
            EXPECT_EQ(e.items()[2].get(), &second);
            EXPECT_EQ(e.record().code, zusys::kFail);
            EXPECT_STREQ(e.diagnosticJson(),
                         R"({"file":"f","line":666,"component":"horlo_wbprovider"})");
            {
                // The copy itself is under test.
                // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
                const ImportException copy(e);
                EXPECT_EQ(first.references(), 3) << "a copy takes references of its own";
                EXPECT_EQ(second.references(), 3);
            }
            EXPECT_EQ(first.references(), 2);
        }
        EXPECT_EQ(first.references(), 1);
        EXPECT_EQ(second.references(), 1);
    }
    EXPECT_NO_OUTSTANDING_REFERENCES();
}

TEST_F(ImportExceptionTest, IsCaughtAsTheStatusFamily)
{
    try {
        // The temporary list is destroyed before the handler runs, so the exception then lives on
        // its own reference, given back when the handler ends.
        throw ImportException(-9, {"f", 1, nullptr}, {ComRef<IUnknown>::Share(&first)});
    } catch (const HResultException& e) {
        EXPECT_EQ(e.record().code, -9);
        EXPECT_STREQ(e.what(), "");
    }
}

}  // namespace
}  // namespace sysclient
