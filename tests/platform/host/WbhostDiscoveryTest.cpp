// wbhost end to end against the real plug-in while discovery takes its time:
// the framework is made slow to open by a preloaded library.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/host/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kWbhost = WBHOST_PATH;
const std::string kFakeDir = FAKE_PLUGIN_DIR;
const std::string kTarget = "horlo://localhost/system";
// Listed in the order wbhost prints them, which here is byte order: capitals before small letters,
// digits before the bracket. Lines and JsonArray keep this order, so the tests check it too.
const std::vector<std::string> kBuiltInNames{"TimingSync1",
                                             "TimingSync2",
                                             "horlo://192.0.2.10/system",
                                             "horlo://198.51.100.4/system",
                                             "horlo://[2001:db8::10]/system",
                                             "horlo://localhost/system"};

std::string Lines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

// Builds the compact form that --json is expected to print. The length is above 1 once a name has
// been added, so only later names get a comma: none gives [], two give ["a","b"], each followed by
// a line break. Names are not escaped, so they must hold no quotes or backslashes.
std::string JsonArray(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (const std::string& name : names) text += (text.size() > 1 ? ",\"" : "\"") + name + "\"";
    return text + "]\n";
}

// wbhost with the framework's opening delayed by delay, the built-in inventory
// unless inventory names a file, and no library path of the test's own.
std::vector<std::string> SlowWbhost(milliseconds delay, const std::vector<std::string>& args,
                                    const std::string& inventory = {})
{
    // The preloaded library comes before a sanitizer's runtime, which then
    // must not insist on being first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // env removes variables before it applies assignments, so an inventory added below still takes
    // effect although the same variable is cleared first. Sanitizer options already set are kept,
    // and the extra one is appended after a colon.
    std::vector<std::string> argv{
        "/usr/bin/env",
        "-u",
        "ZUSYSAPI_SIM_INVENTORY",
        "-u",
        "LD_LIBRARY_PATH",
        "LD_PRELOAD=" + kFakeDir + "/libslow_framework.so",
        "WBHOST_TEST_FRAMEWORK_DELAY_MS=" + std::to_string(delay.count()),
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    // Has to come before the program name; env would pass anything after it on as an argument.
    if (!inventory.empty()) argv.push_back("ZUSYSAPI_SIM_INVENTORY=" + inventory);
    argv.push_back(kWbhost);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// argv run with a terminal for its stdin, stdout and stderr; what it wrote
// there, every byte as written.
// Nothing when no pseudo-terminal can be had (a chroot without /dev/pts).
std::optional<ProcessOutcome> RunOnTerminal(const std::vector<std::string>& argv)
{
    // Prepared before the fork, so the child has nothing to do but exec. The pointers refer to the
    // strings in argv, which outlive the call.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    termios raw{};
    // Raw mode turns off output processing. A terminal would otherwise send each line break as a
    // carriage return and line break, and the caller could not tell those returns from the ones
    // that rewrite the status line.
    cfmakeraw(&raw);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // execv returns only when it fails. _exit then ends the child without running the exit
        // handlers and buffered output copied from the test process, and 127 shows up as its exit
        // code.
        execv(args[0], args.data());
        _exit(127);
    }
    ProcessOutcome outcome;
    const auto failsafe = std::chrono::steady_clock::now() + seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < failsafe) {
        pollfd ready{terminal, POLLIN, 0};
        // Waits at most 100 ms at a time, so the failsafe is checked regularly even when the child
        // writes nothing.
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child has closed its side
        outcome.out.append(buffer, static_cast<size_t>(got));
    }
    // The loop also ends when the child closes the terminal, so the clock tells the two apart. The
    // kill makes sure that the waitpid below returns.
    if (std::chrono::steady_clock::now() >= failsafe) {
        outcome.timedOut = true;
        kill(pid, SIGKILL);
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

// An inventory file that lives as long as the object. Its name depends only on the process id, so
// two objects alive at once in the same process would share one file.
class TempInventory {
public:
    explicit TempInventory(const std::string& json)
        : path_(fs::temp_directory_path() /
                ("wbhost-discovery-" + std::to_string(getpid()) + ".json"))
    {
        std::ofstream(path_, std::ios::trunc) << json;
    }
    TempInventory(const TempInventory&) = delete;
    TempInventory& operator=(const TempInventory&) = delete;
    ~TempInventory()
    {
        // Taking the error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// The output must be the same with and without a delay, which shows that each mode waits for the
// discovery instead of printing a first, empty list.
TEST(WbhostDiscoveryTest, OneShotModesPrintTheListThatDiscoveryProduced)
{
    struct Case {
        milliseconds delay;
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases{
        {milliseconds(0), {}, Lines(kBuiltInNames)},
        {milliseconds(0), {"--json"}, JsonArray(kBuiltInNames)},
        {milliseconds(300), {}, Lines(kBuiltInNames)},
        {milliseconds(300), {"--json"}, JsonArray(kBuiltInNames)},
        {milliseconds(300), {"--check-leaks"}, Lines(kBuiltInNames)},
        {milliseconds(300), {"--refresh"}, Lines(kBuiltInNames)},
        // Not a terminal: no status line, however long the wait.
        {milliseconds(1500), {}, Lines(kBuiltInNames)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.delay.count() << " ms " << testing::PrintToString(c.args));
        const ProcessOutcome outcome = RunProgram(SlowWbhost(c.delay, c.args));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        // Any status text would appear here, because stderr is a pipe in this test. The 1500 ms
        // case lasts as long as the one in which a terminal does get a status line.
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(WbhostDiscoveryTest, ADiscoveryStillRunningAtTheTimeoutFailsWithItsOwnMessage)
{
    // Opening takes 1000 ms and the timeout is 0.1 s, a gap wide enough that a loaded machine does
    // not change the result. Nothing may reach stdout, not even an empty JSON array.
    for (const char* mode : {"--json", "--check-leaks"}) {
        SCOPED_TRACE(mode);
        const ProcessOutcome outcome =
            RunProgram(SlowWbhost(milliseconds(1000), {mode, "--timeout=0.1"}));
        EXPECT_EQ(outcome.exitCode, 5);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "wbhost: the discovery of " + kTarget +
                                   " was still running after 0.1 s (--timeout)\n");
    }
}

// A wait until the timeout would end in exit code 5 long before the failsafe.
TEST(WbhostDiscoveryTest, NothingToListEndsWithTheDiscoveryNotAtTheTimeout)
{
    // The children read this file by its path, so it must stay alive until the last case has run.
    const TempInventory inventory(R"({"targets": {"horlo://empty/system": []}})");
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        std::string out;
    };
    // The first two cases have an empty result after a slow discovery, the third an empty one at
    // once from a fake plug-in, which is started without env or the preloaded library.
    const std::vector<Case> cases{
        {"slow discovery of an empty target",
         SlowWbhost(milliseconds(300), {"--target=horlo://empty/system", "--timeout=10"},
                    inventory.path()),
         ""},
        {"the same, as JSON",
         SlowWbhost(milliseconds(300), {"--target=horlo://empty/system", "--timeout=10", "--json"},
                    inventory.path()),
         "[]\n"},
        {"a plug-in that answers the empty list at once",
         {kWbhost, "--plugin=" + kFakeDir + "/libfake_empty.so", "--timeout=10"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessOutcome outcome = RunProgram(c.argv);
        // An exit code of 0 is what proves the point: an empty list has to be accepted as the
        // result when discovery ends, not waited on for the full 10 s.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
    }
}

// The output is expected as a series of status texts, each starting with a carriage return, then a
// return with blanks, then a last return followed by the list. The test takes this apart from the
// end.
TEST(WbhostDiscoveryTest, ATerminalSeesTheWaitUntilTheListIsPrinted)
{
    const std::optional<ProcessOutcome> onTerminal =
        RunOnTerminal(SlowWbhost(milliseconds(1500), {}));
    if (!onTerminal) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const ProcessOutcome& outcome = *onTerminal;
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out;
    // Everything after the last carriage return must be the list, and everything before it belongs
    // to the status line.
    const size_t lastRewrite = outcome.out.rfind('\r');
    ASSERT_NE(lastRewrite, std::string::npos) << outcome.out;
    const std::string status = outcome.out.substr(0, lastRewrite);
    // The text "1." needs a wait of at least one second to be shown, which is why the delay is
    // 1500 ms.
    EXPECT_NE(status.find("\rwbhost: waiting for the discovery of " + kTarget + ": 1."),
              std::string::npos)
        << status;
    // Erased before the list: blanks over the whole of the last text shown.
    const size_t erase = status.rfind('\r');
    const std::string blanks = status.substr(erase + 1);
    EXPECT_EQ(blanks, std::string(blanks.size(), ' '));
    // Starts one character earlier, to find the return before the blanks, where the last visible
    // text begins.
    const size_t shown = status.rfind('\r', erase - 1);
    ASSERT_NE(shown, std::string::npos) << status;
    // The text lies between the two returns: with shown at 0 and erase at 50 it is 49 characters
    // long, and at least 49 blanks are needed to cover it.
    EXPECT_GE(blanks.size(), erase - shown - 1) << status;
    EXPECT_EQ(outcome.out.substr(lastRewrite + 1), Lines(kBuiltInNames));
}

// The notice is due once when the first list is still without names, and not at all when the
// plug-in has names from the start.
TEST(WbhostDiscoveryTest, WatchSaysOnceThatDiscoveryIsUnderWay)
{
    const std::string underWay = "wbhost: the discovery of " + kTarget + " is under way";
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        size_t messages;
    };
    const std::vector<Case> cases{
        {"slow discovery", SlowWbhost(milliseconds(300), {"--watch"}), 1},
        {"a first list with names",
         {kWbhost, "--plugin=" + kFakeDir + "/libfake_list.so", "--watch"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subprocess wbhost(c.argv);
        // --watch keeps running, so the test waits for an item to be announced before it stops the
        // program. Signalling earlier could end it before discovery is done.
        ASSERT_TRUE(wbhost.WaitForOutput("+ horlo://localhost/system\n", seconds(60)));
        // An exit code of 0 is expected below, so the program has to end by itself on SIGTERM; a
        // child killed by the signal would leave -1 there.
        wbhost.Signal(SIGTERM);
        const ProcessOutcome outcome = wbhost.Finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        size_t messages = 0;
        // Counts every occurrence by searching on from one past the last match, so a notice
        // repeated while waiting fails the test.
        for (size_t at = outcome.err.find(underWay); at != std::string::npos;
             at = outcome.err.find(underWay, at + 1))
            ++messages;
        EXPECT_EQ(messages, c.messages) << outcome.err;
    }
}

}  // namespace
