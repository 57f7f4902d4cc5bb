// A plug-in loaded the way the host loads it: dlopen with RTLD_NOW |
// RTLD_LOCAL, so that its imports of the host functions resolve against this
// process at once, and its two entry points resolved by name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/base/DynamicLibrary.h"
#include "hostapi/HostApi.h"

namespace wbhost {

using GetIOControlNamesFn = int32_t (*)(uint32_t appRef, void* reserved2, void* reserved3,
                                        HostArrayHandle* outNames, void* reserved5,
                                        int32_t forceRefresh);
using ReleasingAppRefFn = void (*)(uint32_t appRef);

// The plug-in loaded without --plugin. The wbhost its build tree made (that
// very file, not a copy of it, as a file the build writes beside it and no
// package holds says) loads the plug-in of that build tree; every
// other copy, installed or not, loads the installed plug-in, found from its
// own folder, so that a stray file in a build-tree place is never picked up.
struct DefaultPlugin {
    std::string path;    // empty when wbhost's own folder is unknown
    std::string which;   // "the installed plug-in", "the plug-in of this build tree"
    std::string where;   // the path as configured
    bool fromOwnFolder;  // where is relative to the folder of wbhost
};
DefaultPlugin FindDefaultPlugin();
// FindDefaultPlugin's path. Throws WbhostError(kLoadFailed) when it is unknown
// or no file is there.
std::string DefaultPluginPath();

class PluginLibrary {
public:
    // Throws WbhostError: kLoadFailed (also for a path to anything but a
    // regular file, refused before it is opened), or kMissingExport naming
    // the export.
    explicit PluginLibrary(const std::string& path);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary() = default;  // unloads unless Close did

    GetIOControlNamesFn GetIOControlNames() const { return getNames_; }
    ReleasingAppRefFn ReleasingAppRef() const { return release_; }
    // The plug-in's library, whose symbols include those of the libraries it needs.
    const DynamicLibrary& Library() const { return library_; }

    // Unloads now; the entry points are no longer usable. Throws
    // WbhostError(kUnloadFailed) when dlclose fails.
    void Close();

private:
    void* Resolve(const char* name) const;

    std::string path_;
    DynamicLibrary library_;
    GetIOControlNamesFn getNames_ = nullptr;
    ReleasingAppRefFn release_ = nullptr;
};

}  // namespace wbhost
