// --system-library: the system's own libzusysapi.so.1, loaded before the
// plug-in, so that the plug-in's need of that name is met by it and not by
// the stand-in that wbhost's search path (or the plug-in's, in a build tree)
// leads to.
//
// The system's library is the first libzusysapi.so.1 in the folders the
// dynamic linker searches for a program without a search path of its own:
// those in LD_LIBRARY_PATH, those listed in /etc/ld.so.conf (with the files it
// includes), then the system's library folders (SystemFolders). It is
// loaded by its path with RTLD_NOW | RTLD_GLOBAL; the plug-in loaded after it
// finds its need met by the library already loaded under that SONAME.
// Unloaded at destruction, which must come after the plug-in's unloading.
#pragma once

#include <string>
#include <vector>

#include "platform/host/base/DynamicLibrary.h"

namespace wbhost {

class SystemLibrary {
public:
    // Throws WbhostError(kSystemLibrary) when no folder holds the library, it
    // cannot be loaded, or it is the stand-in (it exports the zusim_ control
    // interface).
    SystemLibrary();
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    ~SystemLibrary() = default;

    // Throws WbhostError(kSystemLibrary) when the zusysInstantiateFramework2
    // that the user (the plug-in, or the library opened by its SONAME) reaches
    // comes from another file (a library without the SONAME libzusysapi.so.1
    // does not meet that need). A user that does not reach the entry passes.
    void CheckUsedBy(const DynamicLibrary& user) const;

    // The system's library folders, searched last: /lib/<triplet>, ...
    static std::vector<std::string> SystemFolders();

private:
    std::string path_;
    DynamicLibrary library_;
};

}  // namespace wbhost
