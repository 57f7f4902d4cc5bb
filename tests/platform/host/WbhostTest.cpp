// wbhost end to end: the program run against scripted fake plug-ins.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/host/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kWbhost = WBHOST_PATH;
const std::string kFakeDir = FAKE_PLUGIN_DIR;
const std::string kReleased = "fake: released 1\n";

std::string Fake(const std::string& name)
{
    return kFakeDir + "/lib" + name + ".so";
}

ProcessOutcome Wbhost(std::vector<std::string> args)
{
    args.insert(args.begin(), kWbhost);
    return RunProgram(args);
}

const std::string kListNames =
    "horlo://caf\xC3\xA9/system\n"
    "horlo://\xE6\x97\xA5\xE6\x9C\xAC/system\n"
    "Horlo \"PXI\" \\ 6683\n";

TEST(WbhostTest, PrintsTheListOnceThePluginHandsItOut)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"default target", {}, "horlo://localhost/system\n" + kListNames},
        {"--target",
         {"--target", "horlo://bench-7/system"},
         "horlo://bench-7/system\n" + kListNames},
        {"--refresh forces once",
         {"--refresh"},
         "horlo://localhost/system\n" + kListNames + "forced=1\n"},
        {"--json",
         {"--json"},
         "[\"horlo://localhost/system\",\"horlo://caf\xC3\xA9/system\",\"horlo://"
         "\xE6\x97\xA5\xE6\x9C\xAC/system\","
         "\"Horlo \\\"PXI\\\" \\\\ 6683\"]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--plugin", Fake("fake_list"), "--check-leaks"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessOutcome outcome = Wbhost(args);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, kReleased);
    }
}

TEST(WbhostTest, FailuresGiveAMessageAndTheirOwnExitCode)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
        bool released;  // the plug-in's ReleasingAppRef ran
    } cases[] = {
        {"unknown option", {"--frobnicate"}, 1, "unknown argument '--frobnicate'", false},
        {"option without value", {"--target"}, 1, "--target needs a value", false},
        {"bad timeout", {"--timeout", "soon"}, 1, "--timeout needs a positive number", false},
        {"no such plug-in",
         {"--plugin", "/nonexistent/libnothing.so"},
         2,
         "/nonexistent/libnothing.so",
         false},
        {"missing export",
         {"--plugin", Fake("fake_norelease")},
         3,
         "does not export ReleasingAppRef",
         false},
        {"result 7", {"--plugin", Fake("fake_fail")}, 4, "reported a failure (result 7)", true},
        {"no list in time",
         {"--plugin", Fake("fake_pending"), "--timeout", "0.2"},
         5,
         "before the timeout",
         true},
        {"unknown result", {"--plugin", Fake("fake_odd")}, 6, "unexpected result 5", true},
        {"leak",
         {"--plugin", Fake("fake_leak"), "--check-leaks"},
         7,
         "made by HostMakeString was never freed",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessOutcome outcome = Wbhost(c.args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find("wbhost: "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(kReleased) != std::string::npos, c.released) << outcome.err;
    }
}

TEST(WbhostTest, LeaksAreIgnoredWithoutCheckLeaks)
{
    const ProcessOutcome outcome = Wbhost({"--plugin", Fake("fake_leak")});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "horlo://localhost/system\n");
    EXPECT_EQ(outcome.err, kReleased);
}

TEST(WbhostTest, HelpListsTheOptionsAndExitCodes)
{
    const ProcessOutcome outcome = Wbhost({"--help"});
    EXPECT_EQ(outcome.exitCode, 0);
    for (const char* text : {"--plugin PATH", "--target URL", "--refresh", "--timeout SECONDS",
                             "--watch", "--json", "--check-leaks", "--record FILE", "Exit codes",
                             "9  wbhost itself failed", "10 --record failed"}) {
        EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(outcome.err, "");
}

TEST(WbhostTest, LoadsThePluginBuiltBesideItByDefault)
{
    const fs::path root = fs::temp_directory_path() / ("wbhost-test-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "platform/host");
    fs::create_directories(root / "provider");
    const fs::path wbhost = root / "platform/host/wbhost";
    fs::copy_file(kWbhost, wbhost);
    const fs::path plugin = root / "provider/libhorlo_wbprovider.so";

    const ProcessOutcome missing = RunProgram({wbhost.string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(plugin.string()), std::string::npos) << missing.err;

    fs::copy_file(Fake("fake_list"), plugin);
    const ProcessOutcome found = RunProgram({wbhost.string()});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "horlo://localhost/system\n" + kListNames);
    fs::remove_all(root);
}

TEST(WbhostTest, LoadsTheInstalledPluginByDefault)
{
    const fs::path installed = WBHOST_INSTALLED_PLUGIN;
    if (installed.is_absolute()) GTEST_SKIP() << "the plug-in folder is not under the prefix";
    const fs::path root = fs::temp_directory_path() / ("wbhost-kit-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path wbhost = root / "usr/bin/wbhost";
    const fs::path plugin = (wbhost.parent_path() / installed).lexically_normal();
    fs::create_directories(wbhost.parent_path());
    fs::create_directories(plugin.parent_path());
    fs::copy_file(kWbhost, wbhost);
    fs::copy_file(Fake("fake_list"), plugin);

    const ProcessOutcome found = RunProgram({wbhost.string()});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "horlo://localhost/system\n" + kListNames);
    fs::remove_all(root);
}

TEST(WbhostTest, WatchPrintsEveryChangeUntilStopped)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        int signal;
        std::string out;
    } cases[] = {
        {"lines", {}, SIGTERM, "+ A\n+ B\n+ C\n- A\n+ D\xC3\xA9\n"},
        {"json",
         {"--json"},
         SIGINT,
         "[\"A\",\"B\"]\n[\"A\",\"B\",\"C\"]\n[\"B\",\"C\"]\n[\"B\",\"C\",\"D\xC3\xA9\"]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{kWbhost, "--plugin", Fake("fake_watch"), "--watch",
                                      "--check-leaks"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Subprocess wbhost(args);
        // The last change is the end of the fake's script; nothing follows it.
        ASSERT_TRUE(wbhost.WaitForOutput("D\xC3\xA9", seconds(60)));
        wbhost.Signal(c.signal);
        const ProcessOutcome outcome = wbhost.Finish();
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, kReleased);
    }
}

}  // namespace
