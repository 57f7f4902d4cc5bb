// wbhost under bad input: inventories that are no regular file, too large or
// too deep, a memory limit while reading, a FIFO renamed over the inventory
// during --watch, a stream of saves, a symlinked or deleted inventory, and a
// --plugin that is no regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/host/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kWbhost = WBHOST_PATH;
const std::string kBoundFake = FAKE_PLUGIN_DIR "/libfake_bound.so";
// Start-up failures that exit with 11 begin with this. Under --watch an inventory that turns bad
// is reported with the prefix "zusysapi: " instead, and the run goes on.
const std::string kUnusable = "wbhost: the inventory cannot be used: ";

// wbhost, after the given command prefix (such as prlimit), with the given
// inventory setting ("" for none) and nothing else of the test's environment
// that the stand-in reads.
std::vector<std::string> WbhostCommand(const std::string& inventorySetting,
                                       const std::vector<std::string>& args,
                                       std::vector<std::string> prefix = {})
{
    prefix.insert(prefix.end(),
                  {"/usr/bin/env", "-u", "ZUSYSAPI_SIM_INVENTORY", "-u", "LD_LIBRARY_PATH"});
    // The setting is the whole NAME=value text and not a path, so that a caller can also ask for a
    // variable that is set but empty.
    if (!inventorySetting.empty()) prefix.push_back(inventorySetting);
    prefix.push_back(kWbhost);
    prefix.insert(prefix.end(), args.begin(), args.end());
    return prefix;
}

std::string InventoryIs(const fs::path& path)
{
    return "ZUSYSAPI_SIM_INVENTORY=" + path.string();
}

// A folder of the test's own, removed with what it holds.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp writes the final name over the X characters, so it needs a writable array.
        char pattern[] = "/tmp/wbhost-input-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch()
    {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the process. Links inside the folder are removed, not followed.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void Save(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file when
    // Save returns. The file is truncated in place: a reader may meet it empty or half written.
    std::ofstream(path, std::ios::trunc) << text;
}

// Written beside path and renamed over it, as editors save.
void SaveByRename(const fs::path& path, const std::string& text)
{
    // In the same folder, so that the rename stays within one file system and replaces path in one
    // step.
    const fs::path next = path.string() + ".new";
    Save(next, text);
    fs::rename(next, path);
}

// A failed assertion returns from this helper but not from the test that called it, which goes on.
// The device number counts for S_IFCHR and is ignored for a FIFO. On Linux a character device
// needs privilege to make, a FIFO does not.
void MakeNode(const fs::path& path, mode_t type, dev_t device = 0)
{
    ASSERT_EQ(mknod(path.c_str(), type | 0644, device), 0) << path;
}

const std::string kLocal =
    R"({"name": "local", "properties": {"0x1024000": {"int32": 1},
        "0x104E000": {"text": "ZU-Linux x64"}, "0x101C000": {"int32": 1},
        "0x101E000": {"text_list": ["zusyscfg"]}, "0x101D000": {"text": "system"}}})";

// The local system and, when ownName is given, a timing module of that name.
std::string Inventory(const std::string& ownName = "")
{
    // The added item begins with a comma to follow kLocal in the same array. ownName goes into the
    // JSON as it is, so it must hold no quote, backslash or control character.
    std::string items = kLocal;
    if (!ownName.empty())
        items += R"(, {"name": "module", "properties": {"0x1024000": {"int32": 1},
            "0x1005000": {"uint32": "0x7005"}, "0x101F000": {"text": ")" +
                 ownName + R"("}}})";
    return R"({"targets": {"horlo://localhost/system": [)" + items + "]}}";
}

const std::string kListedLocal = "+ horlo://localhost/system\n";

bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

TEST(WbhostInputTest, AnInventoryThatCannotBeReadBoundedEndsTheRunAtOnce)
{
    const Scratch scratch;
    // On Linux the numbers 1,5 are the zero device and 1,9 the urandom device. Both can be read
    // without end, so a reader that waits for the end of the file would not stop.
    MakeNode(scratch / "zero", S_IFCHR, makedev(1, 5));
    MakeNode(scratch / "urandom", S_IFCHR, makedev(1, 9));
    MakeNode(scratch / "fifo", S_IFIFO);
    {
        // Sparse: the size is all the stand-in may look at.
        const int file = open((scratch / "huge.json").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        // 64 << 20 is 67,108,864 bytes, so the file is one byte above the limit. Growing it this
        // way writes no data.
        EXPECT_EQ(ftruncate(file, (off_t{64} << 20) + 1), 0);
        close(file);
    }
    const std::size_t levels = 100000;
    Save(scratch / "deep.json", std::string(levels, '[') + std::string(levels, ']'));
    Save(scratch / "good.json", Inventory());
    fs::create_symlink(scratch / "good.json", scratch / "link.json");
    // The message is expected to name the link as it was given, not the FIFO behind it.
    fs::create_symlink(scratch / "fifo", scratch / "link-to-fifo.json");

    const auto notRegular = [&](const std::string& name) {
        return kUnusable + (scratch / name).string() +
               ": cannot read the inventory (not a regular file)\n";
    };
    const struct {
        const char* what;
        std::string setting;
        int exitCode;
        std::string err;
    } cases[] = {
        {"a copy of /dev/zero", InventoryIs(scratch / "zero"), 11, notRegular("zero")},
        {"a copy of /dev/urandom", InventoryIs(scratch / "urandom"), 11, notRegular("urandom")},
        {"a FIFO", InventoryIs(scratch / "fifo"), 11, notRegular("fifo")},
        {"a symlink to a FIFO", InventoryIs(scratch / "link-to-fifo.json"), 11,
         notRegular("link-to-fifo.json")},
        {"above 64 MiB", InventoryIs(scratch / "huge.json"), 11,
         kUnusable + (scratch / "huge.json").string() +
             ": cannot read the inventory (larger than 64 MiB)\n"},
        {"100,000 levels deep", InventoryIs(scratch / "deep.json"), 11,
         kUnusable + (scratch / "deep.json").string() +
             ":1:257: arrays and objects nest deeper than 256 levels\n"},
        {"set but empty", "ZUSYSAPI_SIM_INVENTORY=", 11,
         kUnusable + "ZUSYSAPI_SIM_INVENTORY is set but empty (unset it for the built-in "
                     "inventory)\n"},
        {"a symlink to a good file", InventoryIs(scratch / "link.json"), 0, "fake: released 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Subprocess wbhost(WbhostCommand(c.setting, {"--plugin", kBoundFake}));
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
        // a plain open would show as a timeout.
        const ProcessOutcome outcome = wbhost.Finish(seconds(30));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.err, c.err);
        // A read that is not bounded takes gigabytes here.
        EXPECT_LT(outcome.maxRssKiB, 256 * 1024);
    }
}

TEST(WbhostInputTest, OutOfMemoryWhileReadingTheInventoryIsReportedNotAnEmptyList)
{
    if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer's allocator ends the process instead";
    const Scratch scratch;
    const fs::path large = scratch / "large.json";
    {
        // Just under the size cap: far more values than fit in the limit below.
        std::string text = "[0";
        // The text starts at 2 bytes and grows by 2, so it stops at exactly 62,914,560 bytes and
        // holds 31,457,280 zeros; with the closing bracket it is still below the cap of
        // 67,108,864.
        text.reserve(std::size_t{60} << 20);
        while (text.size() < (std::size_t{60} << 20)) text += ",0";
        Save(large, text + "]");
    }
    // 1 << 30 limits the address space to 1 GiB. The limit is inherited through env by wbhost, and
    // "--" ends the options of prlimit itself.
    const ProcessOutcome outcome =
        RunProgram(WbhostCommand(InventoryIs(large), {"--plugin", kBoundFake},
                                 {"/usr/bin/prlimit", "--as=" + std::to_string(1 << 30), "--"}));
    EXPECT_EQ(outcome.exitCode, 11) << outcome.err;
    EXPECT_EQ(outcome.err,
              kUnusable + large.string() + ": out of memory while reading the inventory\n");
    EXPECT_EQ(outcome.out, "");
}

TEST(WbhostInputTest, PluginThatIsNotARegularFileIsRefusedBeforeLoading)
{
    const Scratch scratch;
    MakeNode(scratch / "fifo.so", S_IFIFO);
    MakeNode(scratch / "zero.so", S_IFCHR, makedev(1, 5));
    fs::create_directory(scratch / "folder.so");
    for (const char* name : {"fifo.so", "zero.so", "folder.so"}) {
        SCOPED_TRACE(name);
        const std::string plugin = (scratch / name).string();
        // No inventory is set, so the plug-in is what the run has to refuse. Opening the FIFO
        // could block, hence the time limit below.
        Subprocess wbhost(WbhostCommand("", {"--plugin", plugin}));
        const ProcessOutcome outcome = wbhost.Finish(seconds(30));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.err,
                  "wbhost: cannot load the plug-in: " + plugin + " is not a regular file\n");
    }
}

TEST(WbhostInputTest, WatchEndsOnASignalAfterAFifoIsRenamedOverTheInventory)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Scratch scratch;
        const fs::path inventory = scratch / "inventory.json";
        Save(inventory, Inventory());
        // The real plug-in of this build tree, against the stand-in.
        Subprocess wbhost(WbhostCommand(InventoryIs(inventory), {"--watch"}));
        // This line shows that the first read is over. A FIFO put there earlier could be met at
        // start, where it ends the run with 11.
        ASSERT_TRUE(wbhost.WaitForOutput(kListedLocal, seconds(60)));
        MakeNode(scratch / "fifo", S_IFIFO);
        // The rename puts the FIFO in place of the file in one step, so no report of a missing
        // file can come in between.
        fs::rename(scratch / "fifo", inventory);
        ASSERT_TRUE(wbhost.WaitForError("(not a regular file)", seconds(60)));
        wbhost.Signal(signal);
        // Within a second when idle; the margin is for a loaded machine.
        const ProcessOutcome outcome = wbhost.Finish(seconds(10));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // No removal line: the list from before the FIFO stays.
        EXPECT_EQ(outcome.out, kListedLocal);
        EXPECT_EQ(outcome.err, "zusysapi: " + inventory.string() +
                                   ": cannot read the inventory (not a regular file); keeping "
                                   "the previous inventory\n");
    }
}

TEST(WbhostInputTest, WatchFollowsAStreamOfSavesWhileItGoesOn)
{
    const Scratch scratch;
    const fs::path inventory = scratch / "inventory.json";
    Save(inventory, Inventory());
    Subprocess wbhost(WbhostCommand(InventoryIs(inventory), {"--watch"}));
    ASSERT_TRUE(wbhost.WaitForOutput(kListedLocal, seconds(60)));

    // 100 saves a second for 2 s, each well inside the quiet period of the
    // one before. By rename, so that no read meets a file half written.
    std::atomic<bool> saving{true};
    std::thread saver([&] {
        const auto end = std::chrono::steady_clock::now() + seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            // The content is the same in each save, so the list changes once however often the
            // file is replaced.
            SaveByRename(inventory, Inventory("Streamed"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        saving = false;
    });
    const bool listed = wbhost.WaitForOutput("+ Streamed\n", seconds(60));
    // Read right after the wait returns: still true means that the change was listed while the
    // saver was at work. The flag is atomic because two threads use it.
    const bool duringTheSaves = saving;
    // Joined before the checks: a std::thread destroyed while joinable ends the process, and the
    // saver uses objects of this scope.
    saver.join();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(duringTheSaves) << "the list changed only once the saves stopped";
    wbhost.Signal(SIGTERM);
    const ProcessOutcome outcome = wbhost.Finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, kListedLocal + "+ Streamed\n");
    EXPECT_EQ(outcome.err, "");
}

TEST(WbhostInputTest, WatchFollowsASymlinkedInventoryThroughDeletionAndRepointing)
{
    const Scratch scratch;
    fs::create_directory(scratch / "real");
    const fs::path target = scratch / "real" / "inventory.json";
    const fs::path other = scratch / "real" / "other.json";
    const fs::path link = scratch / "inventory.json";
    Save(target, Inventory());
    fs::create_symlink(target, link);
    Subprocess wbhost(WbhostCommand(InventoryIs(link), {"--watch"}));
    // The steps below wait for their output before the next change, since changes made close
    // together could be read as one and leave lines out of the transcript.
    ASSERT_TRUE(wbhost.WaitForOutput(kListedLocal, seconds(60)));

    Save(target, Inventory("Behind"));  // an edit of the target, in its own folder
    ASSERT_TRUE(wbhost.WaitForOutput("+ Behind\n", seconds(60)));
    // The link now points nowhere. "Behind" stays listed, so its removal is printed together with
    // the arrival of "Back".
    fs::remove(target);
    const std::string gone = "zusysapi: " + link.string() +
                             ": cannot read the inventory (No such file or directory); keeping "
                             "the previous inventory\n";
    ASSERT_TRUE(wbhost.WaitForError(gone, seconds(60)));
    SaveByRename(target, Inventory("Back"));
    ASSERT_TRUE(wbhost.WaitForOutput("+ Back\n", seconds(60)));
    // The link re-pointed, as ln -sfn does it: a new link renamed over it.
    Save(other, Inventory("Other"));
    fs::create_symlink(other, scratch / "next-link");
    // rename acts on the link itself and leaves the file it pointed to alone.
    fs::rename(scratch / "next-link", link);
    ASSERT_TRUE(wbhost.WaitForOutput("+ Other\n", seconds(60)));
    Save(other, Inventory("Edited"));
    ASSERT_TRUE(wbhost.WaitForOutput("+ Edited\n", seconds(60)));

    wbhost.Signal(SIGTERM);
    const ProcessOutcome outcome = wbhost.Finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, kListedLocal +
                               "+ Behind\n"
                               "- Behind\n+ Back\n"
                               "- Back\n+ Other\n"
                               "- Other\n+ Edited\n");
    // One report for the whole run: the new file, the new link and the later edit add none.
    EXPECT_EQ(outcome.err, gone);
}

}  // namespace
