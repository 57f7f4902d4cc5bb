// The live-object ledger: what is left, by kind, and how it is reported.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// Leaves a framework, an item and a held sink alive on purpose, then compares the counts and the
// report as they go away one by one.
class LedgerTest : public SysapiTest {};

TEST_F(LedgerTest, ReportsWhatIsLeftByKindWithItsReferences)
{
    EXPECT_EQ(LedgerReport(), "none");
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    Ref<IksSysEnumItem> items;
    ASSERT_EQ(framework->FindHardware(kLocal, items.receive()), zusys::kOk);
    Ref<IUnknown> item;
    ASSERT_EQ(items->Next(1, item.receive(), nullptr), zusys::kOk);
    IUnknown* leaked = item.get();
    // This reference is not owned by a Ref, so the item outlives both resets below and needs the
    // Release at the end.
    leaked->AddRef();  // the leak under test
    item.reset();
    items.reset();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, nullptr), zusys::kOk);

    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_FRAMEWORK), 1u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM_ENUMERATOR), 0u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM), 1u);
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_HELD_SINK), 1u);
    EXPECT_EQ(zusim_LiveTotal(), 3u);
    const std::string report = LedgerReport();
    // The three finds also fix the order: framework first, then item, then held-sink.
    EXPECT_EQ(report.find("framework#"), 0u) << report;
    EXPECT_NE(report.find(", item#"), std::string::npos) << report;
    EXPECT_NE(report.find(" refs=1, held-sink#"), std::string::npos) << report;
    EXPECT_EQ(zusim_LedgerReport(nullptr, 0), report.size());

    // Ends the registration as well, so the total falls from 3 to 1.
    framework.reset();
    EXPECT_EQ(zusim_LiveTotal(), 1u) << "only the leaked item is left";
    zusim_Reset();
    EXPECT_EQ(zusim_LiveObjects(ZUSIM_KIND_ITEM), 1u)
        << "a reset does not take objects from their receivers";
    char cut[12];
    // The full length comes back even when the text is cut to 11 characters and a terminator.
    EXPECT_EQ(zusim_LedgerReport(cut, sizeof cut), LedgerReport().size());
    EXPECT_EQ(std::string(cut), LedgerReport().substr(0, sizeof cut - 1));

    EXPECT_EQ(leaked->Release(), 0u);
    EXPECT_EQ(zusim_LiveTotal(), 0u);
}

}  // namespace
}  // namespace sysapitest
