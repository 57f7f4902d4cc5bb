#include "platform/host/wbhost/LoaderConfig.h"

#include <glob.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace wbhost {
namespace {

namespace fs = std::filesystem;

// Deep enough for any real configuration; ends a file that includes itself.
constexpr int kMaxIncludeDepth = 8;

class GlobMatches {
public:
    explicit GlobMatches(const std::string& pattern)
    {
        // One caller at a time (see the header).
        matched_ =
            glob(pattern.c_str(), 0, nullptr, &matches_) == 0;  // NOLINT(concurrency-mt-unsafe)
    }
    GlobMatches(const GlobMatches&) = delete;
    GlobMatches& operator=(const GlobMatches&) = delete;
    ~GlobMatches() { globfree(&matches_); }

    std::vector<std::string> Paths() const
    {
        if (!matched_) return {};
        return {matches_.gl_pathv, matches_.gl_pathv + matches_.gl_pathc};
    }

private:
    glob_t matches_{};
    bool matched_ = false;
};

// The folders of one file in the loader's configuration format: a folder per
// line, "include PATTERN..." (relative to the file's folder), "#" comments.
void AddConfigured(const fs::path& file, int depth, std::vector<std::string>& folders)
{
    std::ifstream config(file);
    std::string line;
    while (std::getline(config, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        if (!(words >> word) || word == "hwcap") continue;
        if (word != "include") {
            folders.push_back(word);
            continue;
        }
        if (depth == kMaxIncludeDepth) continue;
        while (words >> word) {
            for (const std::string& included :
                 GlobMatches((file.parent_path() / word).string()).Paths())
                AddConfigured(included, depth + 1, folders);
        }
    }
}

}  // namespace

std::vector<std::string> LoaderConfigFolders(const std::string& file)
{
    std::vector<std::string> folders;
    AddConfigured(file, 0, folders);
    return folders;
}

}  // namespace wbhost
