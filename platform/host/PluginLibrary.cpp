/*
 * Locates, loads and unloads the plug-in. The constructor either ends with both entry points
 * resolved or throws, and the handle's owner unloads the library unless Close has done so first.
 */
#include "platform/host/PluginLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/host/WbhostError.h"

namespace wbhost {
namespace {

std::string LastDlError()
{
    // dlerror clears the error it returns, so it is called once and its answer kept.
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

std::string DefaultPluginPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw WbhostError(ExitCode::kLoadFailed,
                          "cannot locate the default plug-in (/proc/self/exe: " + error.message() +
                              "); use --plugin");
    }
    // With the executable at /b/platform/host/wbhost this gives
    // /b/provider/libhorlo_wbprovider.so, independent of the working directory.
    const std::filesystem::path built =
        (self.parent_path() / "../../provider/libhorlo_wbprovider.so").lexically_normal();
    const std::filesystem::path installed =
        (self.parent_path() / WBHOST_INSTALLED_PLUGIN).lexically_normal();
    for (const std::filesystem::path& candidate : {built, installed}) {
        // The error code form does not throw: a candidate that cannot be examined counts as absent
        // and the next one is tried.
        if (std::filesystem::exists(candidate, error)) return candidate.string();
    }
    throw WbhostError(ExitCode::kLoadFailed, "no plug-in at " + built.string() +
                                                 " (build tree) or " + installed.string() +
                                                 " (installed); use --plugin");
}

void PluginLibrary::Unloader::operator()(void* handle) const noexcept
{
    dlclose(handle);
}

PluginLibrary::PluginLibrary(const std::string& path)
    : path_(path),
      handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw WbhostError(ExitCode::kLoadFailed, "cannot load the plug-in: " + LastDlError());
    // If an export is missing, the throw leaves handle_ already built, so its destructor unloads
    // the library.
    getNames_ = reinterpret_cast<GetIOControlNamesFn>(Resolve("GetIOControlNames"));
    release_ = reinterpret_cast<ReleasingAppRefFn>(Resolve("ReleasingAppRef"));
}

void* PluginLibrary::Resolve(const char* name) const
{
    void* symbol = dlsym(handle_.get(), name);
    if (symbol == nullptr) {
        throw WbhostError(ExitCode::kMissingExport,
                          "the plug-in " + path_ + " does not export " + name);
    }
    return symbol;
}

void PluginLibrary::Close()
{
    // Copies taken through the getters earlier, such as the one a NameListPoller holds, are not
    // cleared and must not be called after this.
    getNames_ = nullptr;
    release_ = nullptr;
    // release() gives up the handle before the result is known, so the destructor does not close
    // it a second time, even when dlclose fails.
    if (dlclose(handle_.release()) != 0) {
        throw WbhostError(ExitCode::kUnloadFailed,
                          "cannot unload the plug-in " + path_ + ": " + LastDlError());
    }
}

}  // namespace wbhost
