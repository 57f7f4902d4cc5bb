// A plug-in loaded the way the host loads it: dlopen with RTLD_NOW |
// RTLD_LOCAL, so that its imports of the host functions resolve against this
// process at once, and its two entry points resolved by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "provider/HostApi.h"

namespace wbhost {

using GetIOControlNamesFn = int32_t (*)(uint32_t appRef, void* reserved2, void* reserved3,
                                        HostArrayHandle* outNames, void* reserved5,
                                        int32_t forceRefresh);
using ReleasingAppRefFn = void (*)(uint32_t appRef);

// From the folder of the running executable: the plug-in of its build tree
// (../../provider/libhorlo_wbprovider.so) when there is one, otherwise the
// installed plug-in. Throws WbhostError(kLoadFailed) when that folder is
// unknown or neither file exists.
std::string DefaultPluginPath();

class PluginLibrary {
public:
    // Throws WbhostError: kLoadFailed, or kMissingExport naming the export.
    explicit PluginLibrary(const std::string& path);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() = default;  // unloads unless Close did

    GetIOControlNamesFn GetIOControlNames() const { return getNames_; }
    ReleasingAppRefFn ReleasingAppRef() const { return release_; }

    // Unloads now; the entry points are no longer usable. Throws
    // WbhostError(kUnloadFailed) when dlclose fails.
    void Close();

private:
    struct Unloader {
        void operator()(void* handle) const noexcept;
    };

    void* Resolve(const char* name) const;

    std::string path_;
    std::unique_ptr<void, Unloader> handle_;
    GetIOControlNamesFn getNames_ = nullptr;
    ReleasingAppRefFn release_ = nullptr;
};

}  // namespace wbhost
