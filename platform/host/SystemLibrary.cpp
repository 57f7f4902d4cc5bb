#include "platform/host/SystemLibrary.h"

#include <dlfcn.h>
#include <glob.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/host/PluginLibrary.h"
#include "platform/host/WbhostError.h"

namespace wbhost {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "libzusysapi.so.1";
constexpr const char* kLoaderConfig = "/etc/ld.so.conf";
// Deep enough for any real configuration; stops a file that includes itself.
constexpr int kMaxIncludeDepth = 8;

[[noreturn]] void Refuse(const std::string& reason)
{
    throw WbhostError(ExitCode::kSystemLibrary, "--system-library: " + reason);
}

void AddList(const std::string& list, char separator, std::vector<std::string>& folders)
{
    std::istringstream entries(list);
    std::string folder;
    // Empty entries are dropped: "/a::/b" adds /a and /b.
    while (std::getline(entries, folder, separator))
        if (!folder.empty()) folders.push_back(folder);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

class GlobMatches {
public:
    explicit GlobMatches(const std::string& pattern)
    {
        // wbhost globs on its main thread alone, before the plug-in is loaded.
        matched_ =
            glob(pattern.c_str(), 0, nullptr, &matches_) == 0;  // NOLINT(concurrency-mt-unsafe)
    }
    // A copy would hold the same glob_t and free its paths a second time.
    GlobMatches(const GlobMatches&) = delete;
    GlobMatches& operator=(const GlobMatches&) = delete;
    ~GlobMatches() { globfree(&matches_); }

    std::vector<std::string> Paths() const
    {
        if (!matched_) return {};
        // Copies the paths into strings, which outlive the globfree in the destructor.
        // AddConfigured relies on this, as its GlobMatches is a temporary.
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
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        // Skips blank lines, lines that are all comment, and hwcap lines, which name no folder.
        if (!(words >> word) || word == "hwcap") continue;
        if (word != "include") {
            folders.push_back(word);
            continue;
        }
        // The top file has depth 0, so a file at depth 8 still adds its own folders but its
        // include lines are ignored.
        if (depth == kMaxIncludeDepth) continue;
        while (words >> word) {
            for (const std::string& included :
                 GlobMatches((file.parent_path() / word).string()).Paths())
                AddConfigured(included, depth + 1, folders);
        }
    }
}

std::vector<std::string> Folders()
{
    // The order is the precedence: Find takes the first match, so a folder of LD_LIBRARY_PATH
    // hides the later ones.
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) AddList(path, ':', folders);
    AddConfigured(kLoaderConfig, 0, folders);
    for (const std::string& folder : SystemLibrary::SystemFolders()) folders.push_back(folder);
    return folders;
}

std::string Find()
{
    for (const std::string& folder : Folders()) {
        const fs::path candidate = fs::path(folder) / kName;
        std::error_code error;
        // With the error_code overload a missing or unreadable folder counts as no match and the
        // search goes on, where the other overload could throw.
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    Refuse(std::string("no ") + kName + " in the folders of LD_LIBRARY_PATH, those listed in " +
           kLoaderConfig + ", or the system's (" + Joined(SystemLibrary::SystemFolders(), ", ") +
           ")");
}

}  // namespace

SystemLibrary::SystemLibrary()
    : path_(Find()),
      library_(path_, RTLD_NOW | RTLD_GLOBAL, ExitCode::kSystemLibrary,
               "--system-library: cannot load " + path_)
{
    if (library_.Find("zusim_Reset") != nullptr)
        Refuse(path_ +
               " is the stand-in (it exports the zusim_ control interface), not the "
               "system's library");
}

void SystemLibrary::CheckUsedBy(const PluginLibrary& plugin) const
{
    void* entry = plugin.Find("zusysInstantiateFramework2");
    // Where the lookup finds no entry point there is nothing to compare, and the check passes.
    if (entry == nullptr) return;
    Dl_info info{};
    std::error_code error;
    // equivalent compares the files themselves, not the spelling of their paths, so a symbolic
    // link to the same library passes. If it fails it returns false, and the plug-in is refused.
    if (dladdr(entry, &info) != 0 && info.dli_fname != nullptr &&
        fs::equivalent(info.dli_fname, path_, error))
        return;
    Refuse("the plug-in uses " + std::string(info.dli_fname != nullptr ? info.dli_fname : "?") +
           ", not " + path_ + " (is its SONAME " + kName + "?)");
}

std::vector<std::string> SystemLibrary::SystemFolders()
{
    std::vector<std::string> folders;
    AddList(WBHOST_SYSTEM_LIBRARY_DIRS, ':', folders);
    return folders;
}

}  // namespace wbhost
