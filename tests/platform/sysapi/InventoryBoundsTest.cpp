// The stand-in's bounds on what it reads and watches: the nesting cap, an
// empty ZUSYSAPI_SIM_INVENTORY, the note for a target the inventory does not
// list, a deleted inventory, and a FIFO renamed over the watched file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

namespace fs = std::filesystem;
using InventoryBoundsTest = SysapiTest;

// Turns the loader's status and error buffer into one string, so that "" stands for a load that
// succeeded and a failure can be compared word for word. The tests below compare exact text
// throughout, from this function or from captured stderr, which also proves that a note was
// printed once and not repeated. Those on a watched file change it first and then wait for a
// counter, since the watcher works on its own thread.
std::string LoadProblem(const std::string& json)
{
    char error[256] = "";
    return zusim_LoadInventoryJson(json.c_str(), error, sizeof error) == 0 ? "" : error;
}

TEST_F(InventoryBoundsTest, NestingIsCappedAt256Levels)
{
    // The object takes one level itself, so levels - 1 brackets follow it: nested(256) has 255
    // pairs and just reaches the cap, which leaves only the complaint about the type.
    const auto nested = [](std::size_t levels) {
        return R"({"targets": {}, "description": )" + std::string(levels - 1, '[') +
               std::string(levels - 1, ']') + "}";
    };
    // The object itself is the first level; the description's first bracket
    // is at column 32.
    EXPECT_EQ(LoadProblem(nested(256)), "line 1, column 32: \"description\" must be a string");
    // The 256th bracket is the one on level 257. With the first at column 32, it stands at column
    // 32 + 255 = 287.
    EXPECT_EQ(LoadProblem(nested(257)),
              "line 1, column 287: arrays and objects nest deeper than 256 levels");
    // Far deeper input gives the same position, since the first bracket beyond the cap ends the
    // load.
    EXPECT_EQ(LoadProblem(nested(100000)),
              "line 1, column 287: arrays and objects nest deeper than 256 levels");
}

TEST_F(InventoryBoundsTest, AnUnlistedTargetIsNotedOncePerTarget)
{
    auto framework = OpenFramework();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Search(framework.get(), L"horlo://elsewhere/system").size(), 9u);
    // A repeated search adds no second note, and neither does the search of kLocal, which the
    // inventory lists.
    Search(framework.get(), L"horlo://elsewhere/system");
    Search(framework.get(), kLocal);
    // The escape character must come out as the text <U+001B>, not as a raw byte that a terminal
    // would obey.
    Search(framework.get(), L"horlo://\x1B[2J/system");
    // This inventory names no default target, so the next unlisted search gets nothing and the
    // note takes its other wording.
    ASSERT_EQ(LoadProblem(R"({"targets": {"horlo://a/system": []}})"), "");
    Search(framework.get(), L"horlo://b/system");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zusysapi: the inventory does not list the target \"horlo://elsewhere/system\"; "
              "it gets the items of the default target \"horlo://localhost/system\"\n"
              "zusysapi: the inventory does not list the target \"horlo://<U+001B>[2J/system\"; "
              "it gets the items of the default target \"horlo://localhost/system\"\n"
              "zusysapi: the inventory does not list the target \"horlo://b/system\"; it gets "
              "no items, as the inventory names no default target\n");
}

TEST_F(InventoryBoundsTest, AnEmptyInventoryVariableIsAnError)
{
    setenv("ZUSYSAPI_SIM_INVENTORY", "", 1);  // NOLINT(concurrency-mt-unsafe)
    zusim_Reset();
    char problem[256] = "";
    zusim_TakeInventoryError(problem, sizeof problem);
    EXPECT_STREQ(problem,
                 "ZUSYSAPI_SIM_INVENTORY is set but empty (unset it for the built-in inventory)");
    auto framework = OpenFramework();
    // The faulty setting does not fall back to the built-in items.
    EXPECT_TRUE(Search(framework.get(), kLocal).empty());
    // The environment belongs to the whole process and would otherwise reach later tests.
    unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
}

class WatchedFileTest : public SysapiTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/zusysapi-bounds-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ / "inventory.json";
        Write(path_, "one");
        setenv("ZUSYSAPI_SIM_INVENTORY", path_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        // The file and the variable must both be in place by now, as the reset follows them.
        zusim_Reset();
    }
    void TearDown() override
    {
        SysapiTest::TearDown();
        unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
        fs::remove_all(folder_);
    }

    // Replaces path in one step: the text goes to a neighbour file that is then renamed, so the
    // watcher cannot read a half-written inventory. The unnamed stream closes its file at the end
    // of its statement, before the rename.
    static void Write(const fs::path& path, const std::string& itemName)
    {
        const fs::path next = path.string() + ".new";
        std::ofstream(next) << R"({"targets": {"horlo://localhost/system": [{"name": ")" +
                                   itemName + R"("}]}})";
        fs::rename(next, path);
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(WatchedFileTest, ADeletedInventoryIsReportedOnceAndKeptUntilItIsBack)
{
    auto framework = OpenFramework();
    ::testing::internal::CaptureStderr();
    // Taken before the removal, so that the wait below sees exactly the one new error.
    const uint64_t errors = Counters().fileErrors;
    fs::remove(path_);
    ASSERT_TRUE(Eventually([&] { return Counters().fileErrors == errors + 1; }));
    // The one item comes from the inventory loaded before the file was deleted.
    EXPECT_EQ(Search(framework.get(), kLocal).size(), 1u);
    // Another file of the folder changing does not report the loss again.
    std::ofstream(folder_ / "other") << "x";
    const uint64_t reloads = Counters().fileReloads;
    Write(path_, "two");
    ASSERT_TRUE(Eventually([&] { return Counters().fileReloads == reloads + 1; }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zusysapi: " + path_.string() +
                  ": cannot read the inventory (No such file or directory); keeping the "
                  "previous inventory\n");
    EXPECT_EQ(Counters().fileErrors, errors + 1);
}

TEST_F(WatchedFileTest, AFifoRenamedOverTheFileNeitherBlocksTheWatcherNorTheRelease)
{
    auto framework = OpenFramework();
    ::testing::internal::CaptureStderr();
    const uint64_t errors = Counters().fileErrors;
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO to read normally blocks until a writer comes, and none ever does here.
    fs::rename(fifo, path_);
    ASSERT_TRUE(Eventually([&] { return Counters().fileErrors == errors + 1; }));
    const uint64_t reloads = Counters().fileReloads;
    Write(path_, "two");  // still watched: the watcher did not hang in the FIFO
    ASSERT_TRUE(Eventually([&] { return Counters().fileReloads >= reloads + 1; }));
    framework.reset();  // joins the watcher
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zusysapi: " + path_.string() +
                  ": cannot read the inventory (not a regular file); keeping the previous "
                  "inventory\n");
}

}  // namespace
}  // namespace sysapitest
