// The dynamic linker's configuration as --system-library reads it.
#include "platform/host/wbhost/LoaderConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;
using wbhost::LoaderConfigFolders;

// Checks which folders LoaderConfigFolders returns, and in what order, for small configuration
// trees. Each test gets an empty tree under the temporary folder, fills it through Write and
// passes a path from it to the parser.
class LoaderConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test processes running at the same time out of each other's tree.
        root_ = fs::temp_directory_path() / ("wbhost-ldconf-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "conf.d");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const fs::path path = root_ / name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path root_;
};

TEST_F(LoaderConfigTest, ListsFoldersWithTheIncludedFilesInTheirPlace)
{
    // Written before a.conf, yet /opt/b is expected after /opt/a: matches count in name order.
    Write("conf.d/b.conf", "/opt/b\n");
    Write("conf.d/a.conf",
          "# libc default configuration\n/usr/local/lib\n\n  /opt/a  # after a folder\n");
    Write("conf.d/skipped.txt", "/not/included\n");
    Write("extra.conf", "/opt/extra\n");
    const std::string main = Write("ld.so.conf",
                                   "/first\n"
                                   "include conf.d/*.conf\n"
                                   "hwcap 0 nosegneg\n"
                                   "include " +
                                       (root_ / "extra.conf").string() +
                                       " missing.conf\n"
                                       "/last\n");
    EXPECT_EQ(LoaderConfigFolders(main),
              (Folders{"/first", "/usr/local/lib", "/opt/a", "/opt/b", "/opt/extra", "/last"}));
}

TEST_F(LoaderConfigTest, AFileThatCannotBeReadListsNothing)
{
    EXPECT_TRUE(LoaderConfigFolders((root_ / "missing.conf").string()).empty());
    // Linux opens a folder for reading and fails only at the read, unlike the missing file above.
    EXPECT_TRUE(LoaderConfigFolders((root_ / "conf.d").string()).empty());
}

}  // namespace
