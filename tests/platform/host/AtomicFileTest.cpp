// AtomicFile in-process: what takes the destination's place while the
// content is made is not replaced, and an uncommitted file leaves nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/host/record/AtomicFile.h"
#include "tests/platform/host/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs one sequence for a FIFO and for a symbolic link: construct an AtomicFile over a regular
// file, swap that file for the intruder, write, and expect Commit to throw. The intruder, the
// link's target and the folder's listing are then checked.
TEST(AtomicFileTest, WhatTookTheDestinationsPlaceIsNotReplaced)
{
    const TestFolder folder("wbhost-atomic-file");
    const std::string file = folder / "kept.json";
    const std::string other = folder / "other.json";
    WriteFile(other, "other");
    const struct {
        const char* what;
        void (*replace)(const std::string& file, const std::string& other);
        fs::file_type type;
    } cases[] = {
        {"a FIFO",
         [](const std::string& file, const std::string&) {
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         fs::file_type::fifo},
        {"a link",
         [](const std::string& file, const std::string& other) { fs::create_symlink(other, file); },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, "old");
        std::optional<wbhost::AtomicFile> replacement(file);
        fs::remove(file);
        c.replace(file, other);
        replacement->Write("new");
        EXPECT_THROW(replacement->Commit(), wbhost::NotRegularFileError);
        // Destroys the file object before the folder is listed, so leftovers of the refused commit
        // would show up there.
        replacement.reset();
        // symlink_status does not follow the link; status would report the regular file
        // other.json.
        EXPECT_EQ(fs::symlink_status(file).type(), c.type);
        EXPECT_EQ(ReadFile(other), "other");
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"kept.json", "other.json"}));
        // Otherwise the next WriteFile would open the FIFO or write through the link.
        fs::remove(file);
    }
}

}  // namespace
