// wbhost --explain against the real plug-in: each rule's outcome with the
// explanation's decisive line, and, over generated and awkward inventories,
// the names the explanation says are listed against the list the plug-in
// hands out for the same inventory.
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Inventory.h"
#include "PluginHarness.h"
#include "ThreadStartControl.h"
#include "platform/host/explain/ExplanationPrinter.h"
#include "platform/host/explain/TargetExplanation.h"
#include "platform/host/base/WbhostError.h"
#include "platform/sysapi/SimControl.h"
#include "tests/platform/host/AwkwardInventory.h"

namespace horlotest {
namespace {

using nlohmann::json;
// Compares two answers for one loaded inventory: the list ExplainTarget works out, and the list
// the plug-in returns after a refresh. Both read the simulated library's current inventory, so a
// test loads items first and then asks. Fixed cases also look for exact lines in the printed
// explanation, while generated inventories compare the lists alone. A failed read empties the list
// on both sides, whereas a refused search makes ExplainTarget throw.
typedef std::vector<std::string> Names;

constexpr uint32_t kAppRef = 41;
const char* const kLocal = "horlo://localhost/system";

// Explains the inventory loaded last and prints it to a string, so that tests can search for whole
// lines with their indentation and line ends.
std::string ExplainedText()
{
    std::ostringstream out;
    wbhost::PrintExplanation(out, wbhost::ExplainTarget(kLocal, zusim_ItemName));
    return out.str();
}

// One item and the text that its explanation must contain. The line includes its leading spaces
// and final newline, so a longer line with the same beginning does not match.
struct RuleCase {
    const char* what;
    json item;
    const char* decisiveLine;
};

// A property with a status and no value, which makes reading it fail: Status("0x1005000",
// "0x80004005") gives {"0x1005000": {"status": "0x80004005"}}.
json Status(const char* id, const char* status)
{
    return json{{id, {{"status", status}}}};
}

class ExplainTest : public PluginTest {
protected:
    // The list the plug-in holds once the first refresh of a new cache has
    // ended: the full list, or the empty one of a refresh that was abandoned.
    Names PluginList()
    {
        // The first Call only requests the refresh. Its thread must have ended before the second
        // Call, which is expected to hand out the new list.
        SetUrl(kAppRef, kLocal);
        EXPECT_EQ(HORLO_WBPROVIDER_REFRESH_REQUESTED, Call(kAppRef));
        EXPECT_TRUE(WaitForThreadsStartedHere());
        EXPECT_EQ(HORLO_WBPROVIDER_NEW_LIST, Call(kAppRef));
        Names names = NamesIn(ReadResultArray(array()));
        // Every use of this method expects REFRESH_REQUESTED first, so the reference is given up
        // before the next inventory is tried.
        Release(kAppRef);
        return names;
    }

    // Comparing the vectors whole makes order and repeated names count, not just which names are
    // present. The inventory must be loaded beforehand.
    void ExpectExplanationAgrees(const std::string& what)
    {
        const wbhost::TargetExplanation explained = wbhost::ExplainTarget(kLocal, zusim_ItemName);
        EXPECT_EQ(PluginList(), explained.list) << what;
    }
};

// Each case is loaded as a one-item inventory, so the explanation must head it as item 0 and the
// list holds at most one name.
TEST_F(ExplainTest, EachRuleOutcomeHasItsDecisiveLine)
{
    const RuleCase cases[] = {
        {"no eligibility flag", Item("a", {ProductCode(0x7005), OwnName("Clock")}),
         "  not listed: not eligible: 0x1024000 is absent, not 1\n"},
        {"eligibility flag 2", Item("a", {Eligible(2)}),
         "  not listed: not eligible: 0x1024000 is 2, not 1\n"},
        {"device code", Item("a", {Eligible(), ProductCode(0x7005), OwnName("Clock")}),
         "  listed as \"Clock\"\n"},
        {"device code, empty own name", Item("a", {Eligible(), ProductCode(0x7005), OwnName("")}),
         "  not listed: a device whose own name 0x101F000 is empty, and not a listed system: "
         "platform 0x104E000 is absent and the product code 0x7005 is not in the system table\n"},
        {"code in neither table", Item("a", {Eligible(), ProductCode(0x1234), OwnName("Clock")}),
         "  not listed: product code 0x1234 in neither table, and platform 0x104E000 is absent\n"},
        {"a platform with control characters comes escaped",
         Item("a", {Eligible(), Platform("\x1b[2Jx\ny")}),
         "  not listed: product code (absent, 0) in neither table, and platform 0x104E000 is "
         "\"\\u001b[2Jx\\ny\"\n"},
        {"PXI chassis",
         Item("a", {Eligible(), Platform("ZU-Linux x64"), Chassis("PXI"), LocalSystem()}),
         "  not listed: not a listed system: its chassis 0x103C000 is \"PXI\"\n"},
        {"local system", Item("a", {Eligible(), Platform("Linux-ARMv7-A"), LocalSystem()}),
         "  listed as \"horlo://localhost/system\"\n"},
        {"networked system by its system code",
         Item("a", {Eligible(), ProductCode(0x7053), NetworkSystem("fe80::1")}),
         "  listed as \"horlo://[fe80::1]/system\"\n"},
        {"networked system with an empty host",
         Item("a", {Eligible(), Platform("ZU-Linux x64"), NetworkSystem("")}),
         "  listed as \"horlo:///system\"\n"},
        {"listed system, neither local nor networked",
         Item("a", {Eligible(), Platform("ZU-Linux x64"), Labels({"x"}), LabelCount(1)}),
         "  not listed: a listed system that is neither local (label 0 \"zusyscfg\", kind "
         "\"system\") nor networked (a label \"network\" below the count)\n"},
        {"a read fails", Item("a", {Eligible(), Status("0x1005000", "0x80004005")}),
         "  not listed: a read failed with status 0x80004005 at item 0: the refresh was "
         "abandoned, and the plug-in keeps its previous list\n"},
    };
    for (const RuleCase& rule : cases) {
        LoadItems({rule.item});
        const std::string text = ExplainedText();
        // The whole text goes into the failure message, since a find that misses shows nothing of
        // what was printed.
        EXPECT_NE(text.find(rule.decisiveLine), std::string::npos) << rule.what << "\n" << text;
        EXPECT_NE(text.find("item 0 \"a\"\n"), std::string::npos) << rule.what;
        ExpectExplanationAgrees(rule.what);
    }
}

// Item 0 would be listed by itself, item 1 fails on its own name, and item 2 would be listed if it
// were reached. The empty result therefore shows that the failure discards earlier names as well
// as stopping the later ones.
TEST_F(ExplainTest, AnAbandonedRefreshJudgesNothingAfterTheFailure)
{
    LoadItems(
        {Item("local", {Eligible(), Platform("ZU-Linux x64"), LocalSystem()}),
         Item("failing", {Eligible(), Status("0x101F000", "0x80040300"), ProductCode(0x7005)}),
         Item("after", {Eligible(), ProductCode(0x70AD), OwnName("Later")})});
    const std::string text = ExplainedText();
    EXPECT_NE(text.find("  read 0x101F000: read failed with status 0x80040300\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("item 2 \"after\"\n  not judged: the refresh was abandoned before it\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nNot listed: a read failed with status 0x80040300 at item 1"),
              std::string::npos)
        << text;
    const wbhost::TargetExplanation explained = wbhost::ExplainTarget(kLocal, zusim_ItemName);
    EXPECT_EQ(explained.list, Names{}) << "nothing listed before the failure is handed out";
    EXPECT_EQ(PluginList(), Names{}) << "the previous list of a first refresh is empty";
}

// A search that cannot start yields no items to explain, so it is thrown as an error. A failed
// property read is instead reported inside the explanation.
TEST_F(ExplainTest, ARefusedSearchFailsAsARecordingDoes)
{
    LoadItems({Item("a", {Eligible()})});
    ASSERT_EQ(0, zusim_FailCall(ZUSIM_IF_FRAMEWORK, 3, ZUSIM_EVERY_CALL,
                                static_cast<int32_t>(0x80004005u)));
    try {
        wbhost::ExplainTarget(kLocal, zusim_ItemName);
        // Reached only when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "a refused search was explained";
    } catch (const wbhost::WbhostError& error) {
        EXPECT_EQ(error.code(), wbhost::ExitCode::kRecordFailed);
        EXPECT_STREQ(error.what(),
                     "the library refused the search of horlo://localhost/system (status "
                     "0x80004005)");
    }
}

// Items drawn from the values each rule compares, and their neighbours.
class ItemGenerator {
public:
    explicit ItemGenerator(uint32_t seed)
        : random_(seed)
    {
    }

    // Builds zero to six items under the one target, so empty inventories are covered too. Each
    // call continues the random sequence and gives a different inventory.
    json Inventory()
    {
        json items = json::array();
        const int count = Pick(0, 6);
        for (int i = 0; i < count; ++i) items.push_back(NextItem(i));
        return json{{"targets", {{kLocal, items}}}};
    }

private:
    // Both ends are included: Pick(0, 19) == 0 holds once in twenty draws on average.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <class T>
    const T& OneOf(const std::vector<T>& values)
    {
        // The vector must not be empty, and the reference lasts only as long as the vector.
        return values[static_cast<size_t>(Pick(0, static_cast<int>(values.size()) - 1))];
    }

    // Draws each property independently, so contradictory combinations occur. The draws share one
    // sequence: adding or moving one changes all later items for the same seed.
    json NextItem(int index)
    {
        json item = {{"name", "item-" + std::to_string(index)}};
        if (Pick(0, 19) == 0) {
            item["property_bag"] = false;
            return item;
        }
        json properties = json::object();
        // The null entry stands for an absent property. Plain 1 appears twice to make eligible
        // items more frequent, since the later rules matter only for those.
        const std::vector<json> eligible = {nullptr,        {{"int32", 1}},
                                            {{"int32", 1}}, {{"int32", 0}},
                                            {{"int32", 2}}, {{"int32", 1}, {"status", "0x1"}}};
        const std::vector<uint32_t> codes = {0x7005, 0x7C97, 0x7053, 0x7E43, 0x7004, 0x1234, 0};
        // The lower-case spelling tests that platforms are compared with regard to case, as
        // "Network", "pxi" and "System" do for their properties.
        const std::vector<std::string> platforms = {"", "ZU-Linux x64", "Linux-ARMv7-A",
                                                    "zu-linux x64", "Other"};
        const std::vector<std::string> labels = {"zusyscfg", "network", "x", "Network"};
        const std::vector<std::string> hosts = {"", "192.0.2.9", "fe80::1", "[::1]", "::1]"};
        Maybe(properties, "0x1024000", OneOf(eligible));
        if (Pick(0, 3) != 0) properties["0x1005000"] = {{"uint32", OneOf(codes)}};
        if (Pick(0, 2) != 0)
            properties["0x101F000"] = {
                {"text", Pick(0, 4) == 0 ? "" : "Clock-" + std::to_string(index)}};
        if (Pick(0, 2) != 0) properties["0x104E000"] = {{"text", OneOf(platforms)}};
        if (Pick(0, 5) == 0) properties["0x103C000"] = {{"text", Pick(0, 1) ? "PXI" : "pxi"}};
        json list = json::array();
        // Pick runs once, for the loop's start, giving zero to three labels; an empty list leaves
        // the property out.
        for (int i = Pick(0, 3); i > 0; --i) list.push_back(OneOf(labels));
        if (!list.empty()) properties["0x101E000"] = {{"text_list", list}};
        // Drawn without regard to the labels, so the count can be negative, too small or larger
        // than the list.
        if (Pick(0, 3) != 0) properties["0x101C000"] = {{"int32", Pick(-1, 3)}};
        if (Pick(0, 2) != 0) properties["0x101D000"] = {{"text", Pick(0, 3) ? "system" : "System"}};
        if (Pick(0, 2) != 0) properties["0x1025000"] = {{"text", OneOf(hosts)}};
        // A failure in a read every eligible item makes, after the items before
        // it may have been listed.
        if (Pick(0, 14) == 0)
            properties[Pick(0, 1) ? "0x1005000" : "0x104E000"] = {{"status", "0x80004005"}};
        item["properties"] = properties;
        return item;
    }

    // Leaves the property out for null, because an absent property and a null value are different
    // JSON.
    static void Maybe(json& properties, const char* id, const json& value)
    {
        if (!value.is_null()) properties[id] = value;
    }

    // The fixed seed makes a failure repeatable with the same standard library; the distribution's
    // algorithm is left to the implementation.
    std::mt19937 random_;
};

// One generator serves all 300 rounds; creating it inside the loop would repeat the first
// inventory. The inventory's JSON is the failure message, so a failing one can be loaded again by
// itself.
TEST_F(ExplainTest, TheExplainedListIsThePluginsForGeneratedInventories)
{
    ItemGenerator generator(20261219);
    for (int round = 0; round < 300; ++round) {
        const json inventory = generator.Inventory();
        char error[256] = "";
        ASSERT_EQ(0, zusim_LoadInventoryJson(inventory.dump().c_str(), error, sizeof error))
            << error << "\n"
            << inventory.dump();
        ExpectExplanationAgrees(inventory.dump());
        // The comparison is not fatal by itself, so this stops at the first inventory that
        // disagrees.
        if (HasFailure()) return;
    }
}

// Covers by hand what the generator does not draw, such as non-ASCII names and labels stored under
// their own property numbers.
TEST_F(ExplainTest, TheExplainedListIsThePluginsForTheAwkwardInventory)
{
    char error[256] = "";
    ASSERT_EQ(0, zusim_LoadInventoryJson(wbhosttest::kAwkward, error, sizeof error)) << error;
    ExpectExplanationAgrees("awkward");
}

}  // namespace
}  // namespace horlotest
