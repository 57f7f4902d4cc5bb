// wbhost --explain through the real binary: on the built-in inventory and on
// the kit's example every item ends in its names or its one reason, the JSON
// form says what the text says, and options it cannot honour are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host/base/WbhostError.h"
#include "tests/platform/host/Subprocess.h"

namespace {

const std::string kWbhost = WBHOST_PATH;
const std::string kExample = std::string(HORLO_SOURCE_DIR) + "/examples/inventory.json";

// An empty inventory leaves the variable unset, which is not the same as setting it to an empty
// value: env drops whatever the test inherited and sets it again when a path is given.
ProcessOutcome Wbhost(const std::string& inventory, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/env", "-u", "ZUSYSAPI_SIM_INVENTORY"};
    if (!inventory.empty()) argv.push_back("ZUSYSAPI_SIM_INVENTORY=" + inventory);
    // env takes the first operand without '=' as the program, so the assignment has to come before
    // this path and the arguments after it.
    argv.push_back(kWbhost);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// The last line of each item's block: "listed as ..." or "not listed: ...".
std::vector<std::string> ItemEndings(const std::string& text)
{
    // An entry starts empty at an "item " line and is overwritten by the lines below it until a
    // blank line, so the last one stays. An item with nothing below it keeps an empty ending,
    // which the caller's check refuses.
    std::vector<std::string> endings;
    std::istringstream lines(text);
    bool inItem = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("item ", 0) == 0) {
            endings.emplace_back();
            inItem = true;
        } else if (line.empty()) {
            inItem = false;
        } else if (inItem) {
            endings.back() = line;
        }
    }
    return endings;
}

TEST(WbhostExplainTest, EveryItemEndsInItsNamesOrItsReason)
{
    for (const std::string& inventory : {std::string(), kExample}) {
        SCOPED_TRACE(inventory.empty() ? "built-in" : inventory);
        const ProcessOutcome text = Wbhost(inventory, {"--explain"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const std::vector<std::string> endings = ItemEndings(text.out);
        // Without this the loop below would pass on output that holds no item.
        ASSERT_FALSE(endings.empty()) << text.out;
        for (const std::string& ending : endings) {
            // The prefix "  not listed: " is 14 characters long, so a size above 16 asks for a
            // reason of at least three characters.
            const bool decided = ending.rfind("  listed as \"", 0) == 0 ||
                                 (ending.rfind("  not listed: ", 0) == 0 && ending.size() > 16);
            EXPECT_TRUE(decided) << ending;
        }
        const ProcessOutcome json = Wbhost(inventory, {"--explain", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const nlohmann::json document = nlohmann::json::parse(json.out);
        EXPECT_EQ(document["items"].size(), endings.size());
        const ProcessOutcome listed = Wbhost(inventory, {"--json"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(document["list"], nlohmann::json::parse(listed.out))
            << "what --explain says is listed is what wbhost lists";
    }
}

TEST(WbhostExplainTest, RefusesOptionsItCannotHonour)
{
    const struct {
        std::vector<std::string> args;
        const char* refused;
    } cases[] = {
        {{"--watch"}, "--watch"},
        {{"--plugin", "/nonexistent/plugin.so"}, "--plugin"},
        {{"--check-leaks", "--refresh"}, "--check-leaks, --refresh"},
        {{"--timeout=1"}, "--timeout"},
        {{"--record=/nonexistent/x.json"}, "--explain"},  // --record says so first
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The refusal is expected from the options alone: the paths in the rows need not exist.
        args.insert(args.begin(), "--explain");
        const ProcessOutcome outcome = Wbhost("", args);
        EXPECT_EQ(outcome.exitCode, static_cast<int>(wbhost::ExitCode::kUsage)) << c.refused;
        // The newline ends the match, so a message that named a further option after those in
        // refused would fail.
        EXPECT_NE(outcome.err.find("it cannot be combined with " + std::string(c.refused) + "\n"),
                  std::string::npos)
            << outcome.err;
    }
}

}  // namespace
