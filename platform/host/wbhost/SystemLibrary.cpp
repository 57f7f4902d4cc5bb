#include "platform/host/wbhost/SystemLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/host/wbhost/LoaderConfig.h"
#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "libzusysapi.so.1";
constexpr const char* kLoaderConfig = "/etc/ld.so.conf";

[[noreturn]] void Refuse(const std::string& reason)
{
    throw WbhostError(ExitCode::kSystemLibrary, "--system-library: " + reason);
}

// Empty entries are dropped: "/a::/b:" adds /a and /b.
void AddList(const std::string& list, char separator, std::vector<std::string>& folders)
{
    std::istringstream entries(list);
    std::string folder;
    while (std::getline(entries, folder, separator))
        if (!folder.empty()) folders.push_back(folder);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
    return joined;
}

// The order is the precedence, since Find takes the first match; a folder named twice is merely
// looked at twice.
std::vector<std::string> Folders()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) AddList(path, ':', folders);
    for (const std::string& folder : LoaderConfigFolders(kLoaderConfig)) folders.push_back(folder);
    for (const std::string& folder : SystemLibrary::SystemFolders()) folders.push_back(folder);
    return folders;
}

std::string Find()
{
    for (const std::string& folder : Folders()) {
        const fs::path candidate = fs::path(folder) / kName;
        // With an error code, a missing or unreadable folder counts as no match instead of
        // throwing, and the search goes on.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    Refuse(std::string("no ") + kName + " in the folders of LD_LIBRARY_PATH, those listed in " +
           kLoaderConfig + ", or the system's (" + Joined(SystemLibrary::SystemFolders(), ", ") +
           ")");
}

}  // namespace

// The initialiser of library_ reads path_, so path_ must stay declared first in the class.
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

void SystemLibrary::CheckUsedBy(const DynamicLibrary& user) const
{
    void* entry = user.Find("zusysInstantiateFramework2");
    if (entry == nullptr) return;
    // dladdr names the file that holds the entry's address. The comparison is by file identity,
    // not spelling, so a path through a symbolic link still matches; if it cannot be made, the
    // library is refused.
    Dl_info info{};
    std::error_code error;
    if (dladdr(entry, &info) != 0 && info.dli_fname != nullptr &&
        fs::equivalent(info.dli_fname, path_, error))
        return;
    Refuse(std::string(kName) + " resolves to " +
           std::string(info.dli_fname != nullptr ? info.dli_fname : "?") + ", not " + path_ +
           " (is its SONAME " + kName + "?)");
}

std::vector<std::string> SystemLibrary::SystemFolders()
{
    std::vector<std::string> folders;
    AddList(WBHOST_SYSTEM_LIBRARY_DIRS, ':', folders);
    return folders;
}

}  // namespace wbhost
