// wbhost end to end: the program run against scripted fake plug-ins.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/host/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// These paths come in as macros, so the tests run exactly this program with exactly these fakes
// and search for nothing.
const std::string kWbhost = WBHOST_PATH;
const std::string kFakeDir = FAKE_PLUGIN_DIR;
const std::string kStandIn = STANDIN_SYSAPI;
// ReleasingAppRef in FakePlugin.cpp writes this line for reference 1. Where a test compares the
// whole of stderr with it, the release ran exactly once and neither wbhost nor the fake wrote
// anything else.
const std::string kReleased = "fake: released 1\n";

// A fake's name becomes its library's file name: "fake_list" gives "/libfake_list.so" inside
// kFakeDir.
std::string Fake(const std::string& name)
{
    return kFakeDir + "/lib" + name + ".so";
}

ProcessOutcome Wbhost(std::vector<std::string> args)
{
    // Callers pass only the options; the program's path has to come first in the argument list.
    args.insert(args.begin(), kWbhost);
    return RunProgram(args);
}

// wbhost with neither an inventory file nor a library path of the test's
// environment, and the given "NAME=value" settings.
std::vector<std::string> WithEnvironment(const std::vector<std::string>& settings,
                                         const std::vector<std::string>& args)
{
    // The order matters to env: its own options first, then the settings, then the command. A
    // setting of LD_LIBRARY_PATH therefore still takes effect, although the variable is unset just
    // before it. What follows kWbhost belongs to wbhost, even an argument with '=' in it.
    std::vector<std::string> argv{"/usr/bin/env", "-u", "ZUSYSAPI_SIM_INVENTORY", "-u",
                                  "LD_LIBRARY_PATH"};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back(kWbhost);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    // The process id keeps test programs that run side by side apart, and what an earlier process
    // with the same id left behind is removed first. Two live objects with the same name in one
    // process would share a folder, and the second would empty it under the first.
    explicit TempFolder(const std::string& name)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // A copy would remove the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the whole test program if it left a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and a
    // wbhost started afterwards reads the complete text.
    std::ofstream(path, std::ios::trunc) << text;
}

// The lines show the backslash escaped.
const std::string kListNames =
    "horlo://caf\xC3\xA9/system\n"
    "horlo://\xE6\x97\xA5\xE6\x9C\xAC/system\n"
    "Horlo \"PXI\" \\\\ 6683\n";

// fake_list answers 2 twice before its list, so output appears only if wbhost asks again after
// "not ready". A forced call also answers 2 but uses up no step of the script: --refresh thus
// takes one call more, and the list then ends in "forced=1".
TEST(WbhostTest, PrintsTheListOnceThePluginHandsItOut)
{
    // The first name of the fake's list is the target URL as the host handed it over, so each row
    // also shows which URL arrived. The lone byte \xE9 is not valid UTF-8 and is printed as '?';
    // that alone is no failure, as the plug-in still gives a list.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"default target", {}, "horlo://localhost/system\n" + kListNames},
        {"--target",
         {"--target", "horlo://bench-7/system"},
         "horlo://bench-7/system\n" + kListNames},
        {"--target=URL, '=' in the URL",
         {"--target=horlo://bench-7/system?a=b"},
         "horlo://bench-7/system?a=b\n" + kListNames},
        {"a target that is not UTF-8, listed",
         {"--target", "horlo://caf\xE9/system"},
         "horlo://caf?/system\n" + kListNames},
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
        // With --check-leaks a host string left unfreed would give exit code 7, so the expected 0
        // also covers the strings behind every name.
        std::vector<std::string> args{"--plugin=" + Fake("fake_list"), "--check-leaks"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessOutcome outcome = Wbhost(args);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, kReleased);
    }
}

// Each kind of failure has an exit code of its own, so a script can tell them apart without
// reading the message. Usage errors share 1.
TEST(WbhostTest, FailuresGiveAMessageAndTheirOwnExitCode)
{
    // The column "released" marks how far a run gets. Bad arguments, a file that cannot be loaded
    // and a missing export end it before the plug-in is asked, so no release is seen. From the
    // first answer on, even a failing run must release: fake_fail answers 2, then 7, and gives 4
    // together with the release line. The same result 7 gives 12 when the target is not UTF-8,
    // since the URL then explains the refusal.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
        bool released;  // the plug-in's ReleasingAppRef ran
    } cases[] = {
        {"unknown option", {"--frobnicate"}, 1, "unknown argument '--frobnicate'", false},
        {"option without value", {"--target"}, 1, "--target needs a value", false},
        {"bad timeout", {"--timeout=soon"}, 1, "--timeout needs a positive number", false},
        {"empty plug-in", {"--plugin", ""}, 1, "--plugin needs a value, not an empty one", false},
        {"empty plug-in after =", {"--plugin="}, 1, "--plugin needs a value, not an empty", false},
        {"empty target", {"--target="}, 1, "--target needs a value, not an empty one", false},
        {"empty timeout", {"--timeout", ""}, 1, "--timeout needs a value, not an empty", false},
        {"flag with a value", {"--watch=yes"}, 1, "--watch takes no value", false},
        {"unknown option with a value", {"--frob=1"}, 1, "unknown argument '--frob=1'", false},
        {"no such plug-in",
         {"--plugin", "/nonexistent/libnothing.so"},
         2,
         "/nonexistent/libnothing.so",
         false},
        {"missing export",
         {"--plugin=" + Fake("fake_norelease")},
         3,
         "does not export ReleasingAppRef",
         false},
        {"result 7", {"--plugin", Fake("fake_fail")}, 4, "reported a failure (result 7)", true},
        {"result 7 for a target that is not UTF-8",
         {"--plugin", Fake("fake_fail"), "--target", "horlo://caf\xE9/system"},
         12,
         "the target URL is not valid UTF-8; the plug-in refused it (result 7)",
         true},
        {"no list in time",
         {"--plugin", Fake("fake_pending"), "--timeout=0.2"},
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
        // Messages are matched in part, here and below, because stderr can also hold the fake's
        // release line and the wording around the key phrase may change.
        EXPECT_NE(outcome.err.find("wbhost: "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // Checked in both directions: a release that is missing and one that should not have
        // happened both fail the row.
        EXPECT_EQ(outcome.err.find(kReleased) != std::string::npos, c.released) << outcome.err;
    }
}

// The counterpart of the "leak" row above: the same plug-in leaves the same string behind, but
// without the option the run succeeds and says nothing of it.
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
    // Each text is looked for on its own, so the order of the help is free. The spaces after an
    // exit code count, though: "9   " and "10  " both fill four columns, which keeps the
    // descriptions aligned.
    const char* const texts[] = {"--plugin=PATH",
                                 "--target=URL",
                                 "--refresh",
                                 "--timeout=SECONDS",
                                 "--watch",
                                 "--json",
                                 "--check-leaks",
                                 "--system-library",
                                 "LD_LIBRARY_PATH",
                                 "/etc/ld.so.conf",
                                 "--version",
                                 "ZUSYSAPI_SIM_INVENTORY",
                                 "Exit codes",
                                 "9   wbhost itself failed",
                                 "10  --system-library",
                                 "11  the stand-in's inventory file",
                                 "12  the target URL is not valid UTF-8",
                                 "--record=FILE",
                                 "13  --record or --explain failed",
                                 "--explain",
                                 "ZUSYSAPI_SIM_INVENTORY=inventory.json wbhost"};
    for (const char* text : texts) {
        EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
    }
    // Help that was asked for is a normal result: it goes to stdout with exit code 0 and leaves
    // stderr empty.
    EXPECT_EQ(outcome.err, "");
}

TEST(WbhostTest, VersionIsThePackageVersion)
{
    const ProcessOutcome outcome = Wbhost({"--version"});
    EXPECT_EQ(outcome.exitCode, 0);
    // WBHOST_VERSION has to be a string literal, as it is joined with its neighbours at compile
    // time.
    EXPECT_EQ(outcome.out, "wbhost " WBHOST_VERSION "\n");
    EXPECT_EQ(outcome.err, "");
}

// The line break and indent with which the help continues a description. Searching for text that
// is wrapped needs them in between.
const std::string kHelpIndent = "\n                     ";

// Without --plugin, wbhost has to find the plug-in itself. The help must name the same default
// that the second run then loads.
TEST(WbhostTest, TheBuildTreeCopyLoadsThePluginOfItsBuildTree)
{
    const ProcessOutcome help = Wbhost({"--help"});
    EXPECT_NE(help.out.find("default:" + kHelpIndent + "the plug-in of this build tree," +
                            kHelpIndent + WBHOST_BUILD_TREE_PLUGIN + "\n"),
              std::string::npos)
        << help.out;

    // The real plug-in, against the stand-in's built-in inventory.
    const ProcessOutcome outcome = RunProgram(WithEnvironment({}, {"--check-leaks"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // The whole output is compared, so the order of the names is part of the expectation. It holds
    // only because WithEnvironment removes an inventory file set in the caller's environment.
    EXPECT_EQ(outcome.out,
              "TimingSync1\nTimingSync2\nhorlo://192.0.2.10/system\nhorlo://198.51.100.4/system\n"
              "horlo://[2001:db8::10]/system\nhorlo://localhost/system\n");
}

// Lays out a small installation in a temporary folder and runs a copy of wbhost from there. The
// copy must look for its plug-in relative to its own folder and not fall back on one placed as in
// a build tree.
TEST(WbhostTest, AnyOtherCopyLoadsTheInstalledPluginAndNoStrayOne)
{
    const fs::path installed = WBHOST_INSTALLED_PLUGIN;
    // Joining a folder with an absolute path gives just the absolute path. Without this skip, the
    // copies below would be written to the real installation folder instead of the temporary one.
    if (installed.is_absolute()) GTEST_SKIP() << "the plug-in folder is not under the prefix";
    const TempFolder root("wbhost-kit");
    const fs::path wbhost = root.path() / "usr/bin/wbhost";
    // Normalized, so that "usr/bin/../lib" becomes "usr/lib": the message expected below contains
    // this path as text.
    const fs::path plugin = (wbhost.parent_path() / installed).lexically_normal();
    // Where the build tree's plug-in would be, seen from usr/bin.
    const fs::path stray = root.path() / "provider/libhorlo_wbprovider.so";
    // copy_file creates no folders, so each target's parent has to exist first.
    fs::create_directories(wbhost.parent_path());
    fs::create_directories(plugin.parent_path());
    fs::create_directories(stray.parent_path());
    fs::copy_file(kWbhost, wbhost);
    // The build tree's marker, taken along, names the wbhost it was written for.
    fs::copy_file(fs::path(kWbhost).parent_path() / WBHOST_BUILD_TREE_MARKER,
                  wbhost.parent_path() / WBHOST_BUILD_TREE_MARKER);
    // The stray plug-in is the failing fake on purpose. If wbhost loaded it, the run would end
    // with 4, which neither the 2 nor the 0 expected below could hide.
    fs::copy_file(Fake("fake_fail"), stray);

    const ProcessOutcome help = RunProgram({wbhost.string(), "--help"});
    EXPECT_NE(help.out.find("default:" + kHelpIndent + "the installed plug-in," + kHelpIndent +
                            installed.string() + kHelpIndent + "from the folder of wbhost\n"),
              std::string::npos)
        << help.out;

    // This run has to come before the plug-in is copied into place. The stray one is already
    // there, so exit code 2 shows that it was not considered.
    const ProcessOutcome missing = RunProgram({wbhost.string()});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_EQ(missing.err, "wbhost: no plug-in at " + plugin.string() +
                               " (the installed plug-in); use --plugin\n");

    // Nothing but this file changes between the two runs, so it alone accounts for the success.
    fs::copy_file(Fake("fake_list"), plugin);
    const ProcessOutcome found = RunProgram({wbhost.string()});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "horlo://localhost/system\n" + kListNames);
}

TEST(WbhostTest, AnInventoryThatCannotBeUsedAtTheStartEndsTheRunWithOneMessage)
{
    const TempFolder folder("wbhost-inventory");
    const fs::path missing = folder.path() / "missing.json";
    const fs::path malformed = folder.path() / "malformed.json";
    const fs::path good = folder.path() / "good.json";
    WriteFile(malformed, "{\"targets\": 3}");
    WriteFile(good, R"({"targets": {}})");
    const struct {
        const char* what;
        fs::path file;
        int exitCode;
        std::string err;
    } cases[] = {
        {"missing", missing, 11,
         "wbhost: the inventory cannot be used: " + missing.string() +
             ": cannot read the inventory (No such file or directory)\n"},
        {"a folder", folder.path(), 11,
         "wbhost: the inventory cannot be used: " + folder.path().string() +
             ": cannot read the inventory (Is a directory)\n"},
        {"malformed", malformed, 11,
         "wbhost: the inventory cannot be used: " + malformed.string() +
             ":1:13: \"targets\" must be an object mapping target URLs to lists of items\n"},
        {"good", good, 0, kReleased},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessOutcome outcome = RunProgram(WithEnvironment(
            {"ZUSYSAPI_SIM_INVENTORY=" + c.file.string()}, {"--plugin", Fake("fake_bound")}));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST(WbhostTest, AnInventoryWithoutReadPermissionEndsTheRunWithOneMessage)
{
    // Root reads a file whatever its mode, so root runs wbhost as nobody.
    const std::string setpriv = "/usr/bin/setpriv";
    // Stays empty for an ordinary user, who is refused by the file's mode even as its owner.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        if (!fs::exists(setpriv)) GTEST_SKIP() << "root, and no " << setpriv << " to drop it";
        // The supplementary groups go too, so that no right of root's groups remains.
        asUser = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const TempFolder folder("wbhost-inventory");
    const fs::path unreadable = folder.path() / "unreadable.json";
    WriteFile(unreadable, R"({"targets": {}})");
    // Replaces the whole mode, so owner, group and others all lose access. The folder can still be
    // removed afterwards, as deleting a file depends on the rights to its folder.
    fs::permissions(unreadable, fs::perms::none);
    std::vector<std::string> argv = WithEnvironment(
        {"ZUSYSAPI_SIM_INVENTORY=" + unreadable.string()}, {"--plugin", Fake("fake_bound")});
    // setpriv goes in front of env, so that env and the wbhost it starts both run without root's
    // rights.
    argv.insert(argv.begin(), asUser.begin(), asUser.end());
    const ProcessOutcome outcome = RunProgram(argv);
    // 126 and 127: env could not run wbhost, as in a build tree that nobody may enter.
    if (!asUser.empty() && (outcome.exitCode == 126 || outcome.exitCode == 127))
        GTEST_SKIP() << "nobody cannot run wbhost here: " << outcome.err;
    EXPECT_EQ(outcome.exitCode, 11) << outcome.err;
    EXPECT_EQ(outcome.err, "wbhost: the inventory cannot be used: " + unreadable.string() +
                               ": cannot read the inventory (Permission denied)\n");
}

// fake_bound prints the file that its import is bound to, so stdout shows which library was really
// used and not merely which one wbhost chose.
TEST(WbhostTest, SystemLibraryIsTheFirstOnTheSystemsPathAndNeverTheStandIn)
{
    const std::string system = kFakeDir + "/system/libzusysapi.so.1";
    const std::string noSoname = kFakeDir + "/nosoname/libzusysapi.so.1";
    const std::string standInDir = fs::path(kStandIn).parent_path().string();
    const struct {
        const char* what;
        std::vector<std::string> settings;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string message;
    } cases[] = {
        {"without the option: the stand-in, before LD_LIBRARY_PATH",
         {"LD_LIBRARY_PATH=" + kFakeDir + "/system"},
         {},
         0,
         kStandIn + "\n",
         kReleased},
        {"found on LD_LIBRARY_PATH",
         {"LD_LIBRARY_PATH=/nonexistent:" + kFakeDir + "/system"},
         {"--system-library"},
         0,
         system + "\n",
         kReleased},
        {"none on the system",
         {},
         {"--system-library"},
         10,
         "",
         "wbhost: --system-library: no libzusysapi.so.1 in the folders of LD_LIBRARY_PATH"},
        {"the stand-in's folder first",
         {"LD_LIBRARY_PATH=" + standInDir + ":" + kFakeDir + "/system"},
         {"--system-library"},
         10,
         "",
         "wbhost: --system-library: " + kStandIn + " is the stand-in"},
        {"a library without the SONAME",
         {"LD_LIBRARY_PATH=" + kFakeDir + "/nosoname"},
         {"--system-library"},
         10,
         "",
         "wbhost: --system-library: libzusysapi.so.1 resolves to " + kStandIn + ", not " +
             noSoname},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--plugin", Fake("fake_bound")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessOutcome outcome = RunProgram(WithEnvironment(c.settings, args));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        // rfind with position 0 can match only at the very start, so this means "begins with".
        // Together with the count of line breaks below, it allows exactly one line of output.
        EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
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
        // Sent only after the last change has been seen, as an earlier signal would cut the output
        // short. One row uses SIGTERM and the other SIGINT, so both are covered.
        wbhost.Signal(c.signal);
        const ProcessOutcome outcome = wbhost.Finish();
        EXPECT_FALSE(outcome.timedOut);
        // Exit code 0 means that wbhost handled the signal and was not killed by it. With the
        // release line on stderr and --check-leaks given, the stop went through the normal
        // clean-up.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, kReleased);
    }
}

// Edits the inventory twice under a running watch, first to broken JSON and then to a longer list.
// Each step waits for the effect of the one before, as wbhost notices edits in its own time.
TEST(WbhostTest, WatchKeepsTheInventoryThroughABadEdit)
{
    const TempFolder folder("wbhost-watch");
    const fs::path inventory = folder.path() / "inventory.json";
    const std::string local =
        R"({"name": "local-system", "properties": {"0x1024000": {"int32": 1},
            "0x104E000": {"text": "ZU-Linux x64"}, "0x101C000": {"int32": 1},
            "0x101E000": {"text_list": ["zusyscfg"]}, "0x101D000": {"text": "system"}}})";
    const std::string module =
        R"({"name": "timing-module", "properties": {"0x1024000": {"int32": 1},
            "0x1005000": {"uint32": "0x755A"}, "0x101F000": {"text": "TimingSync1"}}})";
    // Puts the given items, separated by commas, into the list of the one target that wbhost asks
    // for by default.
    const auto write = [&](const std::string& items) {
        WriteFile(inventory, R"({"targets": {"horlo://localhost/system": [)" + items + "]}}");
    };
    // The file has to be valid before wbhost starts, since a bad one at the start ends the run.
    write(local);
    // The real plug-in of this build tree, against the stand-in.
    Subprocess wbhost(WithEnvironment({"ZUSYSAPI_SIM_INVENTORY=" + inventory.string()},
                                      {"--watch", "--check-leaks"}));
    ASSERT_TRUE(wbhost.WaitForOutput("+ horlo://localhost/system\n", seconds(60)));

    WriteFile(inventory, "{");
    const std::string kept = "; keeping the previous inventory\n";
    // Without this wait the good text could replace the broken one before wbhost had read it, and
    // the error would never appear.
    ASSERT_TRUE(wbhost.WaitForError(kept, seconds(60)));
    // The first item is written again unchanged, so only the new one is a difference.
    write(local + "," + module);
    ASSERT_TRUE(wbhost.WaitForOutput("+ TimingSync1\n", seconds(60)));
    // env replaces itself with wbhost, so the signal reaches wbhost itself.
    wbhost.Signal(SIGTERM);
    const ProcessOutcome outcome = wbhost.Finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // No "- " line stands between the two additions, so the broken file was not taken for an empty
    // list.
    EXPECT_EQ(outcome.out, "+ horlo://localhost/system\n+ TimingSync1\n");
    EXPECT_EQ(outcome.err, "zusysapi: " + inventory.string() +
                               ":1:2: syntax error while parsing object key - unexpected end of "
                               "input; expected string literal" +
                               kept);
}

}  // namespace
