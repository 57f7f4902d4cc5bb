// wbhost --record: recordings that the stand-in replays to the same list and
// that record again to the same bytes but for the measured times, run end to
// end against the real plug-in; the times of a slow system kept and replayed;
// and the failures, in-process where only the stand-in's fault controls can
// make the library fail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/record/InventoryRecording.h"
#include "platform/host/base/WbhostError.h"
#include "platform/sysapi/SimControl.h"
#include "tests/platform/host/AwkwardInventory.h"
#include "tests/platform/host/RecordingTimes.h"
#include "tests/platform/host/Subprocess.h"
#include "tests/platform/host/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using wbhosttest::kAwkward;

// WBHOST_PATH is a macro set by the build, so the tests start the program just built and not one
// found through PATH.
const std::string kWbhost = WBHOST_PATH;
const std::string kLocal = "horlo://localhost/system";
// The value lies above the int32_t range, so it is written unsigned and cast: the bits stay the
// same and the status becomes negative. Messages print it as hex again, 0x80004005.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

// wbhost with the stand-in reading inventory, or its built-in one when empty.
ProcessOutcome Wbhost(const std::string& inventory, std::vector<std::string> args)
{
    // Going through env changes the variable for this child alone. The test process never touches
    // its own environment, which every child inherits.
    std::vector<std::string> argv{"/usr/bin/env"};
    if (inventory.empty()) {
        // Clears a variable that the test run itself may have inherited; otherwise an empty
        // inventory would not reliably mean the built-in one.
        argv.insert(argv.end(), {"-u", "ZUSYSAPI_SIM_INVENTORY"});
    } else {
        argv.push_back("ZUSYSAPI_SIM_INVENTORY=" + inventory);
    }
    // env takes options and assignments first, then the program, then its arguments, so this order
    // must be kept.
    argv.push_back(kWbhost);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// The list wbhost prints for target. The first list the plug-in hands out
// comes without names when wbhost asks while the first refresh still runs
// (slow under the sanitizers), so an empty list is asked for again a few
// times; a list that is really empty stays so.
ProcessOutcome Listed(const std::string& inventory, const std::string& target)
{
    ProcessOutcome listed;
    // Only a successful but empty answer is tried again. A failing run is returned at once with
    // its exit code and stderr for the caller to check, and a list that is really empty costs five
    // runs.
    for (int attempt = 0; attempt < 5; ++attempt) {
        listed = Wbhost(inventory, {"--target", target});
        if (listed.exitCode != 0 || !listed.out.empty()) break;
    }
    return listed;
}

// A read the plug-in makes fails: the refresh is abandoned, nothing is listed.
const char* const kFailingRead = R"({"targets": {"horlo://localhost/system": [
    {"name": "local", "properties": {"0x1024000": {"int32": 1}, "0x104E000": {"text": "ZU-Linux x64"},
      "0x101E000": {"text": "zusyscfg"}, "0x101D000": {"text": "system"}}},
    {"name": "module", "properties": {"0x1024000": {"int32": 1}, "0x1005000": {"uint32": "0x7005"},
      "0x101F000": {"status": "0x80040300"}}}
  ]}})";

// The plug-in refuses a label present past index 4094 when it reaches it.
const char* const kRefusedLabel = R"({"targets": {"horlo://localhost/system": [
    {"name": "local", "properties": {"0x1024000": {"int32": 1}, "0x104E000": {"text": "ZU-Linux x64"},
      "0x101E000": {"text": "zusyscfg"}, "0x101D000": {"text": "system"}}},
    {"name": "many-labels", "properties": {"0x1024000": {"int32": 1},
      "0x104E000": {"text": "ZU-Linux x64"}, "0x101C000": {"int32": 5000},
      "0x101EFFF": {"text": "x"}}}
  ]}})";

// Each case goes round twice: list the inventory, record it, list the recording, then record the
// recording. Equal lists show that the replay behaves like the source, and equal bytes show that a
// recording survives being recorded again.
TEST(RecordTest, ReplayListsWhatWasListedAndRecordsTheSameBytes)
{
    const TestFolder folder("wbhost-record");
    WriteFile(folder / "awkward.json", kAwkward);
    WriteFile(folder / "failing.json", kFailingRead);
    WriteFile(folder / "refused.json", kRefusedLabel);
    const std::string example = std::string(HORLO_SOURCE_DIR) + "/examples/inventory.json";
    // An empty inventory selects the built-in one. A summary that ends in "items of" also checks
    // that no remark about missing property bags stands between the count and the target.
    const struct {
        const char* what;
        std::string inventory;
        std::string target;
        const char* summary;   // what stderr names beyond the count
        const char* recorded;  // a line the file must hold, or null
        bool listsNames;       // false: the refresh fails, the list is empty
    } cases[] = {
        {"built-in", "", kLocal, "9 items (1 without a property bag: item-9)", nullptr, true},
        {"example", example, kLocal, "2 items of", nullptr, true},
        {"example, second target", example, "horlo://192.0.2.10/system", "2 items of", nullptr,
         true},
        {"awkward items", folder / "awkward.json", kLocal,
         "14 items (2 without a property bag: item-12, item-14)",
         R"("0x101F000": {"status": "0x80040300"})", true},
        {"a failing read", folder / "failing.json", kLocal, "2 items of",
         R"("0x101F000": {"status": "0x80040300"})", false},
        {"a label past the limit", folder / "refused.json", kLocal, "2 items of",
         R"("0x101EFFF": {"text": "x"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> target{"--target", c.target};
        // Listed before anything is recorded, so this output is the reference the replay is
        // compared with.
        const ProcessOutcome listed = Listed(c.inventory, c.target);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        // Without this check, a case that should list names could pass below by comparing two
        // empty lists.
        EXPECT_EQ(!listed.out.empty(), c.listsNames) << listed.out;

        // Both output names are reused in each round, so from the second case on the recorder also
        // has to replace a file that already exists.
        const std::string recording = folder / "recording.json";
        // The path is put last on purpose: the second recording below replaces just that element
        // and keeps the target.
        std::vector<std::string> record = target;
        record.insert(record.end(), {"--record", recording});
        const ProcessOutcome recorded = Wbhost(c.inventory, record);
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
        EXPECT_EQ(recorded.out, "");
        // For the built-in case this looks for "wbhost: recorded 9 items (1 without a property
        // bag: item-9)"; the target and the path are checked separately after it.
        EXPECT_NE(recorded.err.find("wbhost: recorded " + std::string(c.summary)),
                  std::string::npos)
            << recorded.err;
        EXPECT_NE(recorded.err.find(" of " + c.target + " to " + recording), std::string::npos)
            << recorded.err;
        // Kept in memory, because the recording is compared again after it has served as the
        // inventory of two further uses.
        const std::string bytes = ReadFile(recording);
        if (c.recorded != nullptr) {
            EXPECT_NE(bytes.find(c.recorded), std::string::npos) << bytes;
        }

        const ProcessOutcome replayed = Listed(recording, c.target);
        EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
        EXPECT_EQ(replayed.out, listed.out);

        // TimesIn yields at most one entry for each member, so 3 means that the framework, search
        // and read times are all in the file.
        EXPECT_EQ(TimesIn(bytes).size(), 3u) << bytes;
        // Now the recording is the inventory and the output goes to a second file, so source and
        // result can be compared.
        record.back() = folder / "again.json";
        EXPECT_EQ(Wbhost(recording, record).exitCode, 0);
        // Measured times differ from run to run, so both sides are compared with their times
        // masked; every other byte has to match.
        EXPECT_EQ(WithoutTimes(ReadFile(folder / "again.json")), WithoutTimes(bytes));
    }
}

// 300 ms, so that the noise of a loaded machine stays well inside a fifth.
const char* const kSlowSystem = R"({"framework_open_ms": 300, "property_read_ms": 20,
  "targets": {"horlo://localhost/system": {"search_ms": 300, "items": [
    {"name": "local", "properties": {"0x1024000": {"int32": 1}, "0x104E000": {"text": "ZU-Linux x64"},
      "0x101E000": {"text": "zusyscfg"}, "0x101D000": {"text": "system"}}}
  ]}}})";

// Each time is at least the delay it measured and within a fifth above it.
void ExpectAsSlowAsTheSystem(const std::string& recording)
{
    // The indexes follow the order of kTimeMembers: framework open, search, property read. The
    // numbers must be kept equal to the delays in kSlowSystem.
    const std::map<std::string, int> expected{
        {kTimeMembers[0], 300}, {kTimeMembers[1], 300}, {kTimeMembers[2], 20}};
    const std::map<std::string, int> times = TimesIn(recording);
    // Stops here if a time is missing, because at() below throws for a key that is not in the map.
    ASSERT_EQ(times.size(), expected.size()) << recording;
    for (const auto& [key, delay] : expected) {
        SCOPED_TRACE(key);
        EXPECT_GE(times.at(key), delay);
        // Multiplied before dividing, so the integer bound is exact: 300 allows up to 360 and 20
        // allows up to 24.
        EXPECT_LE(times.at(key), delay * 6 / 5);
    }
}

// Both recordings are held to the original delays, so the overhead of two rounds has to fit into
// one fifth. If the first run measures 310 for a delay of 300, the replay waits 310 and its own
// recording must still show no more than 360.
TEST(RecordTest, SlowSystemIsRecordedAndReplayedAsSlow)
{
    const TestFolder folder("wbhost-record");
    WriteFile(folder / "slow.json", kSlowSystem);
    const ProcessOutcome recorded = Wbhost(folder / "slow.json", {"--record", folder / "rec.json"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::string recording = ReadFile(folder / "rec.json");
    ExpectAsSlowAsTheSystem(recording);

    // The replay answers the same, as slowly: its recording shows the same times.
    const ProcessOutcome again = Wbhost(folder / "rec.json", {"--record", folder / "again.json"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::string replayed = ReadFile(folder / "again.json");
    ExpectAsSlowAsTheSystem(replayed);
    // With the times already checked against their bounds, what remains must be the same text.
    EXPECT_EQ(WithoutTimes(replayed), WithoutTimes(recording));
}

// The whole output is compared, so order, spelling and the absence of other items all count: the
// inventory holds 14 items, and only these five lines may appear. The names with non-ASCII letters
// are written as UTF-8 bytes, which keeps the check independent of the source encoding.
TEST(RecordTest, AwkwardItemsAreListedByTheirEdgeRules)
{
    const TestFolder folder("wbhost-record");
    WriteFile(folder / "awkward.json", kAwkward);
    const ProcessOutcome listed = Listed(folder / "awkward.json", kLocal);
    EXPECT_EQ(listed.out,
              "Zeitgeber-\xC3\x84 \xE6\x99\x82\xE8\xA8\x88\n"
              "horlo://192.0.2.5/system\n"
              "horlo://192.0.2.7/system\n"
              "horlo://::1]/system\n"
              "horlo://[fe80::1]/system\n");
}

// A file, and an entry the failure must not disturb.
TEST(RecordTest, UnusableFileOrTargetFailsAndLeavesTheFolderAsItWas)
{
    const TestFolder folder("wbhost-record");
    // Known contents, so that a recording that fails after touching the file shows up as a change.
    // The last case names this very file as its output.
    WriteFile(folder / "kept.json", "old");
    fs::create_directory(folder / "a-folder");
    // The three cases fail for different reasons: a parent folder that does not exist, an output
    // path that is itself a folder, and a target with the byte 0xFF, which cannot occur in UTF-8.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"folder missing", {"--record", folder / "missing/x.json"}, "cannot record into"},
        {"a folder in the way", {"--record", folder / "a-folder"}, "it is a folder"},
        {"target not UTF-8",
         {"--target", "horlo://\xFF/system", "--record", folder / "kept.json"},
         "is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case and compared after the run, so a leftover partial file or a
        // newly created "missing" folder would be noticed.
        const std::set<std::string> before = folder.Names();
        const ProcessOutcome outcome = Wbhost("", c.args);
        EXPECT_EQ(outcome.exitCode, static_cast<int>(wbhost::ExitCode::kRecordFailed));
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(outcome.err.rfind("wbhost: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // The first line break must be the last character, so the message is exactly one line.
        // Empty output would satisfy this comparison too, since both sides become npos, but the
        // two checks before it rule that out.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_EQ(folder.Names(), before);
        EXPECT_EQ(ReadFile(folder / "kept.json"), "old");
    }
}

class RecordInProcessTest : public ::testing::Test {
protected:
    // Faults and settings armed by an earlier test must not carry over into this one.
    void SetUp() override { zusim_Reset(); }
    void TearDown() override
    {
        // Counted before the reset and after the last Record call of the test, so this also covers
        // the paths on which Record threw halfway.
        EXPECT_EQ(zusim_LiveTotal(), 0u) << "every reference the recording took is released";
        zusim_Reset();
    }

    std::string Record() const
    {
        wbhost::InventoryRecording recording(folder_ / "kept.json",
                                             {std::chrono::seconds(60), [] { return false; }});
        return recording.Record(&zusysInstantiateFramework2, kLocal);
    }

    TestFolder folder_{"wbhost-record"};
};

TEST_F(RecordInProcessTest, LibraryFailuresLeaveTheFileAsItWas)
{
    // position selects the function within the interface, and ordinal the call to it that fails,
    // counted from 1. In the last case the first three calls on the enumerator succeed and the
    // fourth fails, hence "failed after 3 items".
    const struct {
        const char* what;
        ZusimInterface iface;
        uint32_t position;
        uint32_t ordinal;
        int32_t status;
        const char* message;
    } cases[] = {
        {"no framework", ZUSIM_IF_ENTRY, 0, 1, kFail, "opens no framework (status 0x80004005)"},
        {"search refused", ZUSIM_IF_FRAMEWORK, 3, 1, static_cast<int32_t>(0x80070057u),
         "refused the search for horlo://localhost/system (status 0x80070057)"},
        {"fails mid-search", ZUSIM_IF_ITEM_ENUMERATOR, 3, 4, static_cast<int32_t>(0x8007000Eu),
         "failed after 3 items (status 0x8007000E)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the fault and the call counts of the previous case, so that ordinal counts from
        // this case's first call.
        zusim_Reset();
        // Written anew for each case, so a case that damaged the file does not make the next one
        // fail as well.
        WriteFile(folder_ / "kept.json", "old");
        // If the fault could not be armed, Record would simply succeed and the case would test
        // nothing.
        ASSERT_EQ(zusim_FailCall(c.iface, c.position, c.ordinal, c.status), 0);
        try {
            Record();
            // Reached only when Record returns normally. It notes the failure without leaving the
            // loop body, so the file checks below still run.
            ADD_FAILURE() << "recorded despite the fault";
        } catch (const wbhost::WbhostError& error) {
            EXPECT_EQ(error.code(), wbhost::ExitCode::kRecordFailed);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFile(folder_ / "kept.json"), "old");
        // The folder must hold nothing but the old file; a temporary file left beside it by the
        // failed recording would fail here.
        EXPECT_EQ(folder_.Names(), std::set<std::string>{"kept.json"});
    }
}

// What the reads answered, not what the inventory holds, is recorded.
TEST_F(RecordInProcessTest, RecordsWhatEachReadAnswered)
{
    // The expected texts include quotes, commas and, in the first case, line breaks and
    // indentation, so they pin the layout of the file as well as its values. A status of 1 appears
    // beside the value when the read delivered one, and alone when it delivered nothing.
    const struct {
        const char* what;
        void (*arm)();
        const char* recorded;
    } cases[] = {
        {"a failing read",
         [] {
             // This fault is tied to an item and a property instead of a call count. The item has
             // the name timing-module-1 in the inventory and is written as item-2 in the
             // recording; the property before the failing one keeps its value.
             zusim_FailProperty("timing-module-1", 0x101F000, static_cast<int32_t>(0x8000FFFFu));
         },
         R"("name": "item-2",
        "properties": {
          "0x1005000": {"uint32": "0x7005"},
          "0x101F000": {"status": "0x8000FFFF"},)"},
        {"a text read answering 1 after delivering",
         [] { zusim_FailCallAfterWork(ZUSIM_IF_ITEM, 20, 1, 1); },
         R"("0x101D000": {"text": "system", "status": "0x1"})"},
        {"a number read answering 1 after delivering",
         [] { zusim_FailCallAfterWork(ZUSIM_IF_ITEM, 16, 1, 1); },
         R"("0x1024000": {"int32": 1, "status": "0x1"})"},
        {"a text read answering 1 with nothing", [] { zusim_FailCall(ZUSIM_IF_ITEM, 20, 1, 1); },
         R"("0x101D000": {"status": "0x1"})"},
        {"presence answering 1", [] { zusim_SetPresenceAnswersOne(1); }, R"({"name": "item-1"},)"},
        {"no bag through a failing QueryInterface",
         [] { zusim_FailCall(ZUSIM_IF_ITEM, 0, 1, kFail); },
         R"({"name": "item-1", "property_bag": false},)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zusim_Reset();
        // Armed only after the reset, which would otherwise clear the fault again.
        c.arm();
        // In contrast to the failures above, a read that fails is itself an answer to record: the
        // recording succeeds and still counts all nine items.
        EXPECT_NE(Record().find("recorded 9 items"), std::string::npos);
        const std::string recorded = ReadFile(folder_ / "kept.json");
        EXPECT_NE(recorded.find(c.recorded), std::string::npos) << recorded;
    }
}

}  // namespace
