// Vtable positions of the classes whose layout the library or the
// interface of this client fixes.
#include <gtest/gtest.h>

#include "sysclient/CZUComObject.h"
#include "sysclient/CksNotificationHandler.h"
#include "sysclient/HResultException.h"
#include "tests/sysclient/fake/VtableSlot.h"

namespace sysclient {
namespace {

using fake::VtableSlot;
typedef CZUComObject<CksNotificationHandler> Sink;

TEST(LayoutTest, SinkObjectSlots)
{
    EXPECT_EQ(VtableSlot(&Sink::QueryInterface), 0);
    EXPECT_EQ(VtableSlot(&Sink::AddRef), 1);
    EXPECT_EQ(VtableSlot(&Sink::Release), 2);
    EXPECT_EQ(VtableSlot(&Sink::Notify), 3);
    EXPECT_EQ(VtableSlot(&CksNotificationHandler::Notify), 3);
    EXPECT_EQ(VtableSlot(&Sink::ReservedSlot), 6) << "after the destructor's two";
}

TEST(LayoutTest, StatusExceptionSlots)
{
    EXPECT_EQ(VtableSlot(&HResultException::what), 2);
    EXPECT_EQ(VtableSlot(&HResultException::diagnosticJson), 3);
}

}  // namespace
}  // namespace sysclient
