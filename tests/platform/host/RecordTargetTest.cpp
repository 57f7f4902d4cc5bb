// wbhost --record and its FILE, end to end: what is not a regular file is
// refused and left as it was, links are followed, a replaced file keeps its
// mode and owner, a search that never ends stops at the timeout and at each
// stop signal without leaving its temporary file, and the options a
// recording cannot honour are refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host/base/WbhostError.h"
#include "tests/platform/host/RecordingTimes.h"
#include "tests/platform/host/Subprocess.h"
#include "tests/platform/host/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kWbhost = WBHOST_PATH;
const std::string kEndlessLibraryDir = std::string(FAKE_PLUGIN_DIR) + "/endless";
const std::string kLocal = "horlo://localhost/system";
constexpr int kRecordFailed = static_cast<int>(wbhost::ExitCode::kRecordFailed);
constexpr int kStopped = static_cast<int>(wbhost::ExitCode::kNoList);
constexpr char kRefusedHint[] = ", not a regular file (--record=- writes to stdout)\n";

// wbhost against the built-in inventory of the stand-in, or with
// --system-library against the library whose searches never end.
std::vector<std::string> Command(const std::vector<std::string>& args, bool endless = false,
                                 bool stuck = false)
{
    std::vector<std::string> argv{"/usr/bin/env", "-u", "ZUSYSAPI_SIM_INVENTORY", "-u",
                                  "LD_LIBRARY_PATH"};
    if (endless) argv.push_back("LD_LIBRARY_PATH=" + kEndlessLibraryDir);
    if (stuck) argv.emplace_back("FAKE_NEXT_NEVER_RETURNS=1");
    argv.push_back(kWbhost);
    argv.insert(argv.end(), args.begin(), args.end());
    if (endless) argv.emplace_back("--system-library");
    return argv;
}

// A wbhost that blocks on what it should never open is ended by the failsafe.
ProcessOutcome Record(const std::string& file, std::vector<std::string> args = {})
{
    args.push_back("--record=" + file);
    Subprocess process(Command(args));
    return process.Finish(seconds(30));
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

struct stat Lstat(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path << ": " << Reason(errno);
    return status;
}

void MakeSocket(const std::string& path)
{
    ASSERT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    const struct Socket {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ~Socket()
        {
            if (fd >= 0) ::close(fd);
        }
    } socket;
    ASSERT_GE(socket.fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool HoldsRecording(const std::string& path)
{
    return ReadFile(path).find("\"default_target\": \"" + kLocal + "\"") != std::string::npos;
}

// Nodes with the numbers of the machine's own devices, made here: refused from
// their lstat, never opened (a write to the first fails, one to the second
// would be lost, the third would block).
TEST(RecordTargetTest, RefusesWhatIsNoRegularFileAndLeavesItAsItWas)
{
    const TestFolder folder("wbhost-record-target");
    const std::string full = folder / "full";
    const std::string loop = folder / "loop";
    const std::string fifo = folder / "fifo";
    const std::string socket = folder / "socket";
    const std::string sub = folder / "sub";
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << Reason(errno);
    ASSERT_EQ(::mknod(loop.c_str(), S_IFBLK | 0660, makedev(7, 0)), 0) << Reason(errno);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    MakeSocket(socket);
    fs::create_directory(sub);
    fs::create_symlink(full, folder / "to-full");
    fs::create_symlink("fifo", folder / "to-fifo");
    fs::create_symlink("to-fifo", folder / "to-to-fifo");
    // What /dev/stdout leads to: wbhost's stdout, a pipe here, whose link
    // text ("pipe:[N]") names no file.
    fs::create_symlink("/proc/self/fd/1", folder / "stdout");
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {full, "it is a character device"},
        {loop, "it is a block device"},
        {fifo, "it is a FIFO"},
        {socket, "it is a socket"},
        {sub, "it is a folder"},
        {sub + "/", "it is a folder"},
        {folder / "to-full", "it leads to " + full + ", a character device"},
        {folder / "to-fifo", "it leads to " + fifo + ", a FIFO"},
        {folder / "to-to-fifo", "it leads to " + fifo + ", a FIFO"},
        {folder / "stdout", "it leads to a FIFO"},
    };
    const std::set<std::string> names = folder.Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const struct stat before = Lstat(c.file);
        const struct stat target = Lstat(fifo);
        const ProcessOutcome outcome = Record(c.file);
        EXPECT_FALSE(outcome.timedOut) << "blocked on the file";
        EXPECT_EQ(outcome.exitCode, kRecordFailed);
        EXPECT_EQ(outcome.err,
                  "wbhost: cannot record into " + c.file + ": " + c.reason + kRefusedHint);
        const struct stat after = Lstat(c.file);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(Lstat(fifo).st_ino, target.st_ino);
        EXPECT_EQ(folder.Names(), names);
        EXPECT_TRUE(fs::is_empty(sub));
    }
}

// The link stays a link; what it leads to is replaced, or made.
TEST(RecordTargetTest, FollowsLinksToTheFileTheyLeadTo)
{
    const TestFolder folder("wbhost-record-target");
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "links");
    WriteFile(folder / "data/kept.json", "old");
    fs::create_symlink(folder / "data/kept.json", folder / "absolute");
    fs::create_symlink("../data/kept.json", folder / "links/relative");
    fs::create_symlink("links/relative", folder / "chain");
    fs::create_symlink("../data/new.json", folder / "links/dangling");
    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"absolute", "data/kept.json"},
        {"links/relative", "data/kept.json"},
        {"chain", "data/kept.json"},
        {"links/dangling", "data/new.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        WriteFile(folder / "data/kept.json", "old");
        fs::remove(folder / "data/new.json");
        const fs::path link = folder / c.link;
        const fs::path pointsTo = fs::read_symlink(link);
        const ProcessOutcome outcome = Record(link);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_NE(outcome.err.find(" to " + link.string() + "\n"), std::string::npos)
            << outcome.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), pointsTo);
        EXPECT_TRUE(HoldsRecording(folder / c.target));
        for (const char* sub : {"data", "links", "."})
            for (const auto& entry : fs::directory_iterator(folder / sub))
                EXPECT_EQ(entry.path().filename().string().rfind(".wbhost-", 0), std::string::npos)
                    << entry.path();
    }
}

TEST(RecordTargetTest, DashWritesTheRecordingToStdout)
{
    const TestFolder folder("wbhost-record-target");
    ASSERT_EQ(Record(folder / "file.json").exitCode, 0);
    const ProcessOutcome outcome = Record("-");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(WithoutTimes(outcome.out), WithoutTimes(ReadFile(folder / "file.json")));
    EXPECT_EQ(outcome.err, "wbhost: recorded 9 items (1 without a property bag: item-9) of " +
                               kLocal + " to stdout\n");
    EXPECT_FALSE(fs::exists("-"));
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// As root every owner can be kept; a user who may not give the file away gets
// it as their own, with the mode kept all the same.
TEST(RecordTargetTest, ReplacedFileKeepsItsModeAndOwnerANewOneIsPrivate)
{
    const TestFolder folder("wbhost-record-target");
    fs::permissions(folder.path(), fs::perms::all);
    const std::string file = folder / "kept.json";
    const struct {
        const char* what;
        std::vector<std::string> as;  // a command that runs wbhost as another user
        mode_t mode;
        uid_t owner;
        gid_t group;
        uid_t ownerAfter;
        gid_t groupAfter;
    } cases[] = {
        {"private, another owner", {}, 0600, 1234, 5678, 1234, 5678},
        {"group-readable with set-group-ID", {}, 02640, 4321, 8765, 4321, 8765},
        {"world-readable, root's", {}, 0644, 0, 0, 0, 0},
        {"not the user's to give away",
         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
         0604,
         0,
         0,
         65534,
         65534},
    };
    // A build tree in a folder only root may enter (a mktemp -d clone, say)
    // cannot run wbhost as another user: that case is then left out.
    bool anotherUserCannotRun = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.as.empty()) {
            std::vector<std::string> probe = c.as;
            probe.insert(probe.end(), {"/usr/bin/test", "-x", kWbhost});
            anotherUserCannotRun = RunProgram(probe).exitCode != 0;
            if (anotherUserCannotRun) continue;
        }
        fs::remove(file);
        WriteFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::vector<std::string> argv = c.as;
        const std::vector<std::string> record = Command({"--record=" + file});
        argv.insert(argv.end(), record.begin(), record.end());
        const ProcessOutcome outcome = RunProgram(argv);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const struct stat after = Lstat(file);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, c.ownerAfter);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_TRUE(HoldsRecording(file));
        EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.json"});
    }

    const std::string created = folder / "new.json";
    ASSERT_EQ(Record(created).exitCode, 0);
    EXPECT_EQ(Lstat(created).st_mode & 07777, 0600 & ~CurrentUmask());
    EXPECT_EQ(Lstat(created).st_uid, ::geteuid());
    if (anotherUserCannotRun)
        GTEST_SKIP() << "another user cannot reach " << kWbhost << ": its case was left out";
}

// Replacing makes a new file: another name of the old one keeps the old
// content (documented), and FILE has the recording.
TEST(RecordTargetTest, ReplacingBreaksAHardLink)
{
    const TestFolder folder("wbhost-record-target");
    WriteFile(folder / "kept.json", "old");
    fs::create_hard_link(folder / "kept.json", folder / "other-name.json");
    const ino_t before = Lstat(folder / "kept.json").st_ino;
    ASSERT_EQ(Record(folder / "kept.json").exitCode, 0);
    EXPECT_TRUE(HoldsRecording(folder / "kept.json"));
    EXPECT_NE(Lstat(folder / "kept.json").st_ino, before);
    EXPECT_EQ(ReadFile(folder / "other-name.json"), "old");
    EXPECT_EQ(Lstat(folder / "other-name.json").st_nlink, 1u);
}

// Polls until the folder holds an entry whose name starts with prefix.
bool WaitForEntry(const TestFolder& folder, const std::string& prefix, seconds failsafe)
{
    const auto deadline = std::chrono::steady_clock::now() + failsafe;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : folder.Names())
            if (name.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The library's Next answers 0 with no item for ever; the plug-in would ask
// again each time as well. The temporary file exists while the search runs
// (wbhost made it before loading the library), and goes with the recording.
TEST(RecordTargetTest, EndlessSearchEndsAtTheTimeoutOrASignalAndLeavesFileAsItWas)
{
    const TestFolder folder("wbhost-record-target");
    const std::string file = folder / "kept.json";
    const std::string searchStopped = "wbhost: cannot record into " + file +
                                      ": a signal stopped the search for " + kLocal +
                                      " after 0 items; nothing was recorded\n";
    {
        SCOPED_TRACE("--timeout");
        WriteFile(file, "old");
        const auto start = std::chrono::steady_clock::now();
        Subprocess process(Command({"--record=" + file, "--timeout=0.5"}, true));
        const ProcessOutcome outcome = process.Finish(seconds(30));
        EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(20));
        EXPECT_EQ(outcome.exitCode, kStopped);
        EXPECT_EQ(outcome.err, "wbhost: cannot record into " + file + ": the search for " + kLocal +
                                   " did not end within 0.5 s (--timeout) after 0 items; "
                                   "nothing was recorded\n");
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.json"});
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        WriteFile(file, "old");
        Subprocess process(Command({"--record=" + file, "--timeout=600"}, true));
        ASSERT_TRUE(WaitForEntry(folder, ".wbhost-", seconds(30)));
        process.Signal(signal);
        const ProcessOutcome outcome = process.Finish(seconds(30));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, kStopped);
        EXPECT_EQ(outcome.err, searchStopped);
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.json"});
    }
    {
        // A library call that never returns: the signal's grace ends wbhost,
        // and the unfinished recording goes with it.
        SCOPED_TRACE("a call that never returns");
        WriteFile(file, "old");
        Subprocess process(Command({"--record=" + file, "--timeout=600"}, true, true));
        ASSERT_TRUE(WaitForEntry(folder, ".wbhost-", seconds(30)));
        process.Signal(SIGTERM);
        const ProcessOutcome outcome = process.Finish(seconds(30));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.json"});
    }
}

// The name a file system takes at its longest still fits: the temporary file
// has a short name of its own. A failure names FILE once, after one prefix.
TEST(RecordTargetTest, AnyFileNameFitsAndMessagesNameTheFileOnce)
{
    const TestFolder folder("wbhost-record-target");
    const std::string longest = folder / (std::string(245, 'r') + ".json");
    ASSERT_EQ(fs::path(longest).filename().string().size(), 250u);
    const ProcessOutcome recorded = Record(longest);
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_TRUE(HoldsRecording(longest));
    EXPECT_EQ(folder.Names(), std::set<std::string>{fs::path(longest).filename()});

    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string longLink = folder / std::string(250, 'l');
    fs::create_symlink(fifo, longLink);
    const std::set<std::string> names = folder.Names();
    const struct {
        std::string file;
        std::vector<std::string> args;
        const char* reason;
    } failures[] = {
        {folder / "missing/kept.json", {}, "cannot create a file in "},
        {longLink, {}, "a FIFO"},
        {longest, {"--target=horlo://\xFF/system"}, "is not UTF-8"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.reason);
        const ProcessOutcome outcome = Record(c.file, c.args);
        EXPECT_EQ(outcome.exitCode, kRecordFailed);
        EXPECT_EQ(outcome.err.rfind("wbhost: cannot record into " + c.file + ": ", 0), 0u)
            << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        EXPECT_EQ(Occurrences(outcome.err, "wbhost:"), 1u) << outcome.err;
        EXPECT_EQ(Occurrences(outcome.err, c.file), 1u) << outcome.err;
        EXPECT_EQ(outcome.err.find(".wbhost-"), std::string::npos) << outcome.err;
        EXPECT_EQ(Occurrences(outcome.err, "\n"), 1u) << outcome.err;
        EXPECT_EQ(folder.Names(), names);
    }
}

TEST(RecordTargetTest, RefusesOptionsARecordingCannotHonour)
{
    const TestFolder folder("wbhost-record-target");
    const std::string file = folder / "new.json";
    const struct {
        std::vector<std::string> args;
        const char* refused;
    } cases[] = {
        {{"--watch"}, "--watch"},
        {{"--json"}, "--json"},
        {{"--plugin", "/nonexistent/plugin.so"}, "--plugin"},
        {{"--check-leaks"}, "--check-leaks"},
        {{"--refresh"}, "--refresh"},
        {{"--json", "--refresh", "--target=horlo://x/system"}, "--json, --refresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        for (const bool before : {false, true}) {
            std::vector<std::string> args = c.args;
            args.insert(before ? args.begin() : args.end(), "--record=" + file);
            const ProcessOutcome outcome = RunProgram(Command(args));
            EXPECT_EQ(outcome.exitCode, static_cast<int>(wbhost::ExitCode::kUsage));
            EXPECT_EQ(outcome.err,
                      "wbhost: --record loads no plug-in and lists nothing; it cannot "
                      "be combined with " +
                          std::string(c.refused) + "\nTry 'wbhost --help'.\n");
            EXPECT_TRUE(folder.Names().empty());
        }
    }
}

}  // namespace
