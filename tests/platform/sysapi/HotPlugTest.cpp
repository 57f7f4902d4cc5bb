// The inventory file: reloads on edits (in place or by rename) with a
// notification for each registration whose target changed, and malformed
// edits that are reported and ignored.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

// Compared with kAfter, "kept" is identical, "changed" differs in one value, "removed" is missing
// later and "added" is new. The remote target is the same in both, so its registration must stay
// silent.
const char* const kBefore = R"({"targets": {
  "horlo://localhost/system": [
    {"name": "kept", "properties": {"0x1024000": {"int32": 1}}},
    {"name": "changed", "properties": {"0x1024000": {"int32": 1}}},
    {"name": "removed"}
  ],
  "horlo://192.0.2.10/system": [{"name": "remote"}]
}})";

const char* const kAfter = R"({"targets": {
  "horlo://localhost/system": [
    {"name": "kept", "properties": {"0x1024000": {"int32": 1}}},
    {"name": "changed", "properties": {"0x1024000": {"int32": 0}}},
    {"name": "added"}
  ],
  "horlo://192.0.2.10/system": [{"name": "remote"}]
}})";

// Truncates and rewrites the same file. The stream's destructor flushes and closes it, so the
// whole text is written when the function returns.
void WriteInPlace(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::trunc);
    file << text;
}

// The name ends up on a different file, so watching the old file alone would miss this edit. The
// new text is written beside the target because rename works only within one file system.
void ReplaceByRename(const std::string& path, const std::string& text)
{
    WriteInPlace(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

class HotPlugTest : public SysapiTest {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the chosen name in place of the X characters.
        char pattern[] = "/tmp/zusysapi-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ + "/inventory.json";
        WriteInPlace(path_, kBefore);
        // Only zusim_Reset, on this thread, reads the variable.
        setenv("ZUSYSAPI_SIM_INVENTORY", path_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        // Comes last: the reset reads the variable and loads the file, so both have to be there
        // already.
        zusim_Reset();
    }
    void TearDown() override
    {
        SysapiTest::TearDown();
        unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
        // The file goes first, since rmdir removes only an empty directory.
        std::remove(path_.c_str());
        rmdir(directory_.c_str());
    }

    // Returns, in search order, the value of property 0x1024000 as text, not the items' names. An
    // item without a bag or without that property keeps the starting value and gives "-1".
    std::vector<std::wstring> Names(IksSysFramework* framework, const wchar_t* target)
    {
        std::vector<std::wstring> names;
        for (auto& item : Search(framework, target)) {
            auto bag = BagOf(item.get());
            int32_t eligible = -1;
            if (bag) bag->GetInt32(0x1024000, &eligible);
            names.push_back(std::to_wstring(eligible));
        }
        return names;
    }

    std::string directory_;
    std::string path_;
    // Only its address matters: it is passed as the registration's context and must come back
    // unchanged with the notification.
    int context_ = 0;
};

struct Writer {
    const char* name;
    void (*write)(const std::string& path, const std::string& text);
};

void PrintTo(const Writer& writer, std::ostream* out)
{
    *out << writer.name;
}

class FileEditTest : public HotPlugTest, public ::testing::WithParamInterface<Writer> {};

TEST_P(FileEditTest, ReloadsAndNotifiesWithTheNamesOfTheChangedItems)
{
    TestSink local;
    TestSink remote;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &local, &context_), zusys::kOk);
    ASSERT_EQ(framework->RegisterNotification(L"horlo://192.0.2.10/system", &remote, &context_),
              zusys::kOk);
    EXPECT_EQ(Names(framework.get(), kLocal), (std::vector<std::wstring>{L"1", L"1", L"-1"}));

    GetParam().write(path_, kAfter);
    ASSERT_TRUE(local.WaitNotifications(1));
    // Waiting for idle comes after waiting for the first notification, because idle alone could be
    // true before the edit is noticed. Together they make the check for exactly one notification
    // meaningful.
    ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);
    const auto notifications = local.Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].eventKind, ZUSIM_EVENT_ITEMS_CHANGED);
    EXPECT_EQ(notifications[0].context, &context_);
    // The comparison depends on order: the names come sorted, not in the order of the file.
    EXPECT_EQ(notifications[0].names,
              (std::vector<std::wstring>{L"added", L"changed", L"removed"}));
    EXPECT_TRUE(remote.Notifications().empty()) << "that target's items did not change";
    EXPECT_EQ(Names(framework.get(), kLocal), (std::vector<std::wstring>{L"1", L"0", L"-1"}));
    EXPECT_EQ(Counters().fileReloads, 2u) << "the load at reset and the edit";
}

INSTANTIATE_TEST_SUITE_P(Writers, FileEditTest,
                         ::testing::Values(Writer{"InPlace", WriteInPlace},
                                           Writer{"ByRename", ReplaceByRename}),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HotPlugTest, MalformedEditIsReportedOnceAndChangesNothing)
{
    TestSink sink;
    Ref<IksSysFramework> framework = OpenFramework();
    ASSERT_EQ(framework->RegisterNotification(kLocal, &sink, &context_), zusys::kOk);

    ::testing::internal::CaptureStderr();
    // The number 7 stands where a string is needed. On the second line the URL with its quotes
    // ends at column 28, "name" fills 33 to 38, and the 7 is at 41, which gives the 2:41 expected
    // below.
    WriteInPlace(path_, "{\"targets\": {\n  \"horlo://localhost/system\": [{\"name\": 7}]}}");
    const bool seen = Eventually([] { return Counters().fileErrors == 1; });
    // The capture ends before the assertion on the next line, so a failure there does not leave
    // stderr redirected.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(seen);
    EXPECT_EQ(
        errors,
        "zusysapi: " + path_ +
            ":2:41: an item needs a non-empty \"name\" string; keeping the previous inventory\n");
    // Still the three items of kBefore, so the last good inventory stays in use.
    EXPECT_EQ(Names(framework.get(), kLocal).size(), 3u);

    WriteInPlace(path_, kAfter);
    ASSERT_TRUE(sink.WaitNotifications(1));
    ASSERT_EQ(zusim_WaitNotificationsIdle(kFailsafeMs), 1);
    EXPECT_EQ(sink.Notifications().size(), 1u) << "only the good edit is announced";
    EXPECT_EQ(Counters().fileErrors, 1u);
}

TEST_F(HotPlugTest, EditsWhileNoFrameworkIsLiveAreSeenByTheNextOne)
{
    Ref<IksSysFramework> first = OpenFramework();
    EXPECT_EQ(Names(first.get(), kLocal).size(), 3u);
    first.reset();

    WriteInPlace(path_, R"({"targets": {"horlo://localhost/system": []}})");
    // Opening a framework looks at the file again, so the empty list is found although no
    // framework was live when it was written.
    Ref<IksSysFramework> second = OpenFramework();
    EXPECT_TRUE(Names(second.get(), kLocal).empty());
}

std::string TakenInventoryError()
{
    char error[512];
    const size_t length = zusim_TakeInventoryError(error, sizeof error);
    // Equal lengths show that the message fitted the buffer and is terminated. With no problem to
    // take, both are zero.
    EXPECT_EQ(length, std::string(error).size());
    return error;
}

// A file that cannot be used at the start: one problem, written once, at the
// first framework, unless a caller took it before; the inventory stays empty.
class UnusableFileTest : public HotPlugTest {
protected:
    struct Case {
        const char* what;
        // Has to work whether or not a usable file is at the path, since the cases run one after
        // another in the same directory.
        void (*spoil)(const std::string& path);
        std::string problem;  // after the path
    };

    static std::vector<Case> Cases()
    {
        return {
            {"missing", [](const std::string& path) { std::remove(path.c_str()); },
             ": cannot read the inventory (No such file or directory)"},
            {"a folder",
             [](const std::string& path) {
                 std::remove(path.c_str());
                 ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             },
             ": cannot read the inventory (Is a directory)"},
            {"malformed", [](const std::string& path) { WriteInPlace(path, "{\"targets\": 3}"); },
             ":1:13: \"targets\" must be an object mapping target URLs to lists of items"},
        };
    }

    // Resets the library onto the spoilt file; returns what the reset wrote.
    std::string ResetOnto(const Case& c)
    {
        // Spoils the file before the reset, which is what reads it. The capture covers the reset
        // alone, so messages from a later framework are not mixed in.
        c.spoil(path_);
        ::testing::internal::CaptureStderr();
        zusim_Reset();
        return ::testing::internal::GetCapturedStderr();
    }

    void TearDown() override
    {
        HotPlugTest::TearDown();
        rmdir(path_.c_str());
    }
};

TEST_F(UnusableFileTest, IsWrittenOnceByTheFirstFrameworkWithoutKeepingAnything)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResetOnto(c), "") << "a taker may still come";
        EXPECT_EQ(Counters().fileErrors, 1u);

        ::testing::internal::CaptureStderr();
        Ref<IksSysFramework> framework = OpenFramework();
        EXPECT_TRUE(Search(framework.get(), kLocal).empty());
        framework.reset();
        framework = OpenFramework();  // reads the file again, finds the same problem
        // An exact match over two openings shows that the first one wrote the problem and the
        // second added nothing; the error count stays at 1 as well.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "zusysapi: " + path_ + c.problem + "; the inventory is empty\n");
        EXPECT_EQ(Counters().fileErrors, 1u);
        EXPECT_EQ(TakenInventoryError(), path_ + c.problem) << "still the problem";
        framework.reset();
        // Clears away the folder of the second case so that the next one can write a file at the
        // same path. For the other cases this call has no effect.
        rmdir(path_.c_str());
    }
}

TEST_F(UnusableFileTest, ATakerIsTheOnlyOneToReportIt)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        ResetOnto(c);
        // Taken before any framework is opened, and that is what keeps the opening below from
        // writing it to stderr.
        EXPECT_EQ(TakenInventoryError(), path_ + c.problem);

        ::testing::internal::CaptureStderr();
        Ref<IksSysFramework> framework = OpenFramework();
        framework.reset();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        rmdir(path_.c_str());
    }
}

TEST_F(HotPlugTest, AFileThatWasLoadedHasNoProblemToTake)
{
    EXPECT_EQ(TakenInventoryError(), "");
    unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
    zusim_Reset();
    EXPECT_EQ(TakenInventoryError(), "") << "the built-in inventory";
}

TEST_F(HotPlugTest, AFileThatAppearsLaterIsLoaded)
{
    std::remove(path_.c_str());
    zusim_Reset();
    EXPECT_NE(TakenInventoryError(), "");

    TestSink sink;
    Ref<IksSysFramework> watching = OpenFramework();
    ASSERT_EQ(watching->RegisterNotification(kLocal, &sink, &context_), zusys::kOk);
    // The inventory was empty until now, so every item in the file counts as changed and all three
    // are announced.
    WriteInPlace(path_, kBefore);
    ASSERT_TRUE(sink.WaitNotifications(1)) << "a file that appears is loaded";
    EXPECT_EQ(sink.Notifications()[0].names,
              (std::vector<std::wstring>{L"changed", L"kept", L"removed"}));
    // Loading the file successfully leaves no problem behind to take.
    EXPECT_EQ(TakenInventoryError(), "");
    watching.reset();
}

}  // namespace
}  // namespace sysapitest
