// wbhost end to end, as a careless or hostile surrounding meets it: output that
// cannot be written, names that hold terminal controls, signals in every wait,
// and command lines that repeat an option or forget a value.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/platform/host/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using std::chrono::seconds;

const std::string kWbhost = WBHOST_PATH;

std::string FakePlugin(const std::string& name)
{
    // The one-argument form with "=" is what the first test looks for when it decides whether a
    // run had a plug-in. "fake_list" gives a path ending in /libfake_list.so.
    return "--plugin=" FAKE_PLUGIN_DIR "/lib" + name + ".so";
}

// A fresh folder under the temporary one, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // A string rather than a path, since mkdtemp rewrites the buffer in place.
        std::string pattern = (fs::temp_directory_path() / "wbhost-output-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// wbhost with its stdout redirected by the shell ("> FILE", ">&-").
std::vector<std::string> WithStdout(const std::string& redirection,
                                    const std::vector<std::string>& args)
{
    // sh -c takes the argument after the script as $0, here wbhost, and the rest as "$@", so the
    // arguments need no quoting. The redirection is shell text, so a file name in it must be
    // quoted by the caller. exec puts wbhost in the place of the shell, so the exit code is its
    // own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, kWbhost};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Going on from at + 1 counts overlapping matches too: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(WbhostOutputTest, OutputThatCannotBeWrittenFailsWithItsOwnCode)
{
    const ScratchFolder folder;
    // A device that answers every write with "no space left", as a full disk does.
    const fs::path full = folder / "full";
    // Kept and not asserted, because making a device node needs privilege that the test may lack.
    const bool haveFull = mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    const std::string toFull = "> '" + full.string() + "'";
    // The shell closes descriptor 1 before it runs wbhost, so a write to it fails with EBADF.
    const std::string closed = ">&-";
    const std::string noSpace =
        "wbhost: cannot write the standard output (No space left on device)\n";
    const std::string badFd = "wbhost: cannot write the standard output (Bad file descriptor)\n";
    // A short list can wait in a buffer until the end of the run, while a long one can fail
    // part-way, so both lengths are tried. The last row has nothing to write, so the closed stdout
    // must not replace its exit code 5 with 14.
    const struct {
        const char* what;
        std::string redirection;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"a short list, full", toFull, {FakePlugin("fake_list")}, 14, noSpace},
        {"a long list, full", toFull, {FakePlugin("fake_many")}, 14, noSpace},
        {"a long JSON document, full", toFull, {FakePlugin("fake_many"), "--json"}, 14, noSpace},
        {"--watch ends at the failed write",
         toFull,
         {FakePlugin("fake_watch"), "--watch"},
         14,
         noSpace},
        {"--help, full", toFull, {"--help"}, 14, noSpace},
        {"--record=-, full",
         toFull,
         {"--record=-"},
         14,
         "wbhost: cannot record into stdout: cannot write (No space left on device)\n"},
        {"a short list, closed", closed, {FakePlugin("fake_list")}, 14, badFd},
        {"a long JSON document, closed", closed, {FakePlugin("fake_many"), "--json"}, 14, badFd},
        {"--watch, closed", closed, {FakePlugin("fake_watch"), "--watch", "--json"}, 14, badFd},
        {"nothing to write, closed: only the run's own failure",
         closed,
         {FakePlugin("fake_pending"), "--timeout=0.1"},
         5,
         "wbhost: no name list arrived before the timeout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.redirection == toFull && !haveFull) continue;
        const ProcessOutcome outcome = RunProgram(WithStdout(c.redirection, c.args));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        // One message per run: a failed write must not be reported again at exit, nor a second
        // failure beside it.
        EXPECT_EQ(Count(outcome.err, "wbhost: "), 1u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        if (c.args[0].rfind("--plugin=", 0) == 0) {
            EXPECT_NE(outcome.err.find("fake: released 1\n"), std::string::npos) << outcome.err;
        }
    }
    // Placed after the loop so that the cases with a closed stdout still run before the test is
    // reported as skipped.
    if (!haveFull) GTEST_SKIP() << "no device node could be made, so no full device was tried";
}

// A timing module that the plug-in lists by its own name.
std::string InventoryNaming(const std::string& name)
{
    // The library escapes the name, so it can hold quotes, control characters and NUL. A braced
    // list of pairs that start with a string becomes a JSON object.
    const nlohmann::json module = {{"name", "module"},
                                   {"properties",
                                    {{"0x1024000", {{"int32", 1}}},
                                     {"0x1005000", {{"uint32", "0x7005"}}},
                                     {"0x101F000", {{"text", name}}}}}};
    return nlohmann::json{{"targets", {{"horlo://localhost/system", {module}}}}}.dump();
}

TEST(WbhostOutputTest, NamesAreShownWithTheirControlCharactersEscaped)
{
    const struct {
        const char* what;
        // A name built from a plain literal would end at its first NUL, so the row with "a\0b"
        // uses the s suffix, which keeps the full length.
        std::string name;
        std::string shown;
    } cases[] = {
        {"a title and a cleared screen", "\x1b]0;title\x07\x1b[2J", R"(\x1b]0;title\x07\x1b[2J)"},
        {"line breaks and a tab", "two\nlines\r\tend", R"(two\x0alines\x0d\x09end)"},
        {"NUL and the last C0", "a\0b\x1f"s, R"(a\x00b\x1f)"},
        {"DEL", "a\x7f", R"(a\x7f)"},
        {"C1: CSI, NEL and both ends",
         "\xc2\x9b"
         "2J \xc2\x85 \xc2\x80\xc2\x9f",
         R"(\u009b2J \u0085 \u0080\u009f)"},
        {"a backslash, which must not read as an escape", R"(C:\x1b\)", R"(C:\\x1b\\)"},
        {"printable text as it is, U+00A0 and U+00FF included",
         "caf\xc3\xa9 \xc2\xa0 \xc3\xbf \xe6\x97\xa5 ~",
         "caf\xc3\xa9 \xc2\xa0 \xc3\xbf \xe6\x97\xa5 ~"},
    };
    const ScratchFolder folder;
    const fs::path inventory = folder / "inventory.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(inventory, std::ios::trunc) << InventoryNaming(c.name);
        // The real plug-in of this build tree, against the stand-in.
        const std::vector<std::string> env{"/usr/bin/env", "-u", "LD_LIBRARY_PATH",
                                           "ZUSYSAPI_SIM_INVENTORY=" + inventory.string(), kWbhost};
        // env stops at the first operand without '=', so the options go after kWbhost, the last
        // entry of env.
        const auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin(), env.begin(), env.end());
            return args;
        };

        const ProcessOutcome plain = RunProgram(with({}));
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        // One line per name: a raw line break in the name would look like two names.
        EXPECT_EQ(plain.out, c.shown + "\n");

        Subprocess watch(with({"--watch"}));
        // The escaped name holds no raw line break, so the first one in the output ends a complete
        // line.
        EXPECT_TRUE(watch.WaitForOutput("\n", seconds(60)));
        watch.Signal(SIGTERM);
        const ProcessOutcome watched = watch.Finish();
        EXPECT_EQ(watched.exitCode, 0) << watched.err;
        EXPECT_EQ(watched.out, "+ " + c.shown + "\n");

        const ProcessOutcome json = RunProgram(with({"--json"}));
        EXPECT_EQ(json.exitCode, 0) << json.err;
        // JSON carries the name itself: once parsed it equals the original, without the display
        // escapes.
        EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::array({c.name}));
    }
}

TEST(WbhostOutputTest, SignalsEndEveryWait)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string readyOut;  // once stdout or stderr holds these, wbhost is in the wait
        std::string readyErr;
        int signal;
        // 5 is also the code for a timeout with no list, so a signal before the first list counts
        // as the same outcome; once --watch has shown a list and waits for a change, the signal is
        // a normal end with 0.
        int exitCode;  // -1: ended by the signal
    } cases[] = {
        {"awaiting the first list, SIGINT",
         {FakePlugin("fake_waiting"), "--timeout=3600"},
         "",
         "fake: not ready\n",
         SIGINT,
         5},
        {"awaiting the first list with --watch, SIGTERM",
         {FakePlugin("fake_waiting"), "--timeout=3600", "--watch"},
         "",
         "fake: not ready\n",
         SIGTERM,
         5},
        {"--watch awaiting the next change",
         {FakePlugin("fake_watch"), "--watch"},
         "+ D\xC3\xA9\n",
         "",
         SIGINT,
         0},
        {"a plug-in call that never returns, SIGINT",
         {FakePlugin("fake_stuck"), "--watch"},
         "+ A\n",
         "fake: stuck\n",
         SIGINT,
         -1},
        {"a plug-in call that never returns, SIGTERM",
         {FakePlugin("fake_stuck"), "--watch", "--json"},
         "[\"A\"]\n",
         "fake: stuck\n",
         SIGTERM,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{kWbhost};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Subprocess wbhost(argv);
        // Signalling before wbhost is in the wait could test its start instead. A row leaves the
        // text empty for a stream that tells nothing.
        ASSERT_TRUE(wbhost.WaitForOutput(c.readyOut, seconds(60)));
        ASSERT_TRUE(wbhost.WaitForError(c.readyErr, seconds(60)));
        wbhost.Signal(c.signal);
        // At once, or a second later when a call does not return; never not at all.
        const ProcessOutcome outcome = wbhost.Finish(seconds(15));
        EXPECT_FALSE(outcome.timedOut);
        const bool bySignal = c.exitCode == -1;
        if (bySignal && outcome.signal == 0) {
            // A thread sanitizer holds back a signal raised in a handler; the
            // fallback is the shell's code for the signal.
            EXPECT_EQ(outcome.exitCode, 128 + c.signal) << outcome.err;
        } else {
            EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
            EXPECT_EQ(outcome.signal, bySignal ? c.signal : 0);
        }
        // The release line is expected exactly when the plug-in's calls return; a stuck call
        // leaves no chance to release.
        EXPECT_EQ(outcome.err.find("fake: released 1\n") != std::string::npos, !bySignal)
            << outcome.err;
    }
}

TEST(WbhostOutputTest, AnOptionIsGivenOnceAndANextArgumentThatIsAnOptionIsNoValue)
{
    // Both spellings of an option count as one, so -h repeats --help and "--target X" repeats
    // "--target=X". Giving the same value twice is refused as well.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--json", "--json"}, "--json is given more than once"},
        {{"-h", "--help"}, "--help is given more than once"},
        {{"--target=horlo://a/system", "--watch", "--target", "horlo://b/system"},
         "--target is given more than once"},
        {{"--timeout=1", "--timeout=1"}, "--timeout is given more than once"},
        {{"--target", "--json"},
         "--target needs a value, not the option '--json'; write --target=VALUE for a value "
         "that starts with --"},
        {{"--timeout", "--watch", "--json"},
         "--timeout needs a value, not the option '--watch'; write --timeout=VALUE for a value "
         "that starts with --"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{kWbhost, FakePlugin("fake_list")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessOutcome outcome = RunProgram(argv);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "wbhost: " + c.message + "\nTry 'wbhost --help'.\n");
    }

    // After "=" a value may start with --. As a separate argument, -x is taken as a value, because
    // two dashes are what marks the next argument as an option.
    const struct {
        std::vector<std::string> args;
        std::string target;
    } accepted[] = {
        {{"--target=--json"}, "--json"},
        {{"--target", "-x"}, "-x"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.target);
        std::vector<std::string> argv{kWbhost, FakePlugin("fake_list")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessOutcome outcome = RunProgram(argv);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // The plug-in puts the target on its first line. For "--json" the first 7 characters are
        // compared; substr accepts a shorter output, and the comparison then fails.
        EXPECT_EQ(outcome.out.substr(0, c.target.size() + 1), c.target + "\n");
    }
}

}  // namespace
