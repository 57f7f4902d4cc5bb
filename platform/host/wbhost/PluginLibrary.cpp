#include "platform/host/wbhost/PluginLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

namespace fs = std::filesystem;

// The plug-in named by the build tree's marker beside wbhost (two lines: the
// wbhost it was written for, then the plug-in), when that wbhost is this very
// file; a copy that took the marker along is not.
std::optional<std::string> BuildTreePlugin(const fs::path& self)
{
    const fs::path markerPath = self.parent_path() / WBHOST_BUILD_TREE_MARKER;
    std::error_code error;
    // Not a FIFO or a device, which could block the read.
    if (!fs::is_regular_file(markerPath, error)) return std::nullopt;
    std::ifstream marker(markerPath);
    std::string builtWbhost;
    std::string plugin;
    if (!std::getline(marker, builtWbhost) || !std::getline(marker, plugin) || plugin.empty())
        return std::nullopt;
    if (!fs::equivalent(self, builtWbhost, error)) return std::nullopt;
    return plugin;
}

}  // namespace

DefaultPlugin FindDefaultPlugin()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        if (const std::optional<std::string> plugin = BuildTreePlugin(self))
            return {*plugin, "the plug-in of this build tree", *plugin, false};
    }
    const fs::path installed = WBHOST_INSTALLED_PLUGIN;
    DefaultPlugin plugin{"", "the installed plug-in", installed.string(), installed.is_relative()};
    if (!self.empty()) plugin.path = (self.parent_path() / installed).lexically_normal().string();
    return plugin;
}

std::string DefaultPluginPath()
{
    const DefaultPlugin plugin = FindDefaultPlugin();
    if (plugin.path.empty()) {
        throw WbhostError(ExitCode::kLoadFailed,
                          "cannot locate the default plug-in (/proc/self/exe cannot be read); use "
                          "--plugin");
    }
    std::error_code error;
    if (!std::filesystem::exists(plugin.path, error)) {
        throw WbhostError(ExitCode::kLoadFailed,
                          "no plug-in at " + plugin.path + " (" + plugin.which + "); use --plugin");
    }
    return plugin.path;
}

namespace {

// dlopen would wait for a writer on a FIFO and map whatever a device gives.
// A name without a slash is the loader's to search for, not a file here.
const std::string& RegularFileOrName(const std::string& path)
{
    struct stat status {};
    if (path.find('/') == std::string::npos || stat(path.c_str(), &status) != 0 ||
        S_ISREG(status.st_mode))
        return path;
    throw WbhostError(ExitCode::kLoadFailed,
                      "cannot load the plug-in: " + path + " is not a regular file");
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path)
    : path_(path),
      library_(RegularFileOrName(path), RTLD_NOW | RTLD_LOCAL, ExitCode::kLoadFailed,
               "cannot load the plug-in")
{
    getNames_ = reinterpret_cast<GetIOControlNamesFn>(Resolve("GetIOControlNames"));
    release_ = reinterpret_cast<ReleasingAppRefFn>(Resolve("ReleasingAppRef"));
}

void* PluginLibrary::Resolve(const char* name) const
{
    void* symbol = library_.Find(name);
    if (symbol == nullptr) {
        throw WbhostError(ExitCode::kMissingExport,
                          "the plug-in " + path_ + " does not export " + name);
    }
    return symbol;
}

void PluginLibrary::Close()
{
    getNames_ = nullptr;
    release_ = nullptr;
    library_.Close("cannot unload the plug-in " + path_);
}

}  // namespace wbhost
