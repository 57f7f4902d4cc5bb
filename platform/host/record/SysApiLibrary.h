// The system configuration library, reached by its soname as the plug-in
// reaches it: whichever libzusysapi.so.1 the process already holds, or the
// one wbhost's search path finds (the stand-in, in a build tree and in the
// developer kit).
#pragma once

#include "platform/host/base/DynamicLibrary.h"
#include "platform/host/record/InventoryRecorder.h"

namespace wbhost {

class SysApiLibrary {
public:
    // Throws WbhostError(kRecordFailed) when the library cannot be loaded or
    // lacks zusysInstantiateFramework2.
    SysApiLibrary();
    SysApiLibrary(const SysApiLibrary&) = delete;
    SysApiLibrary& operator=(const SysApiLibrary&) = delete;
    ~SysApiLibrary() = default;  // unloads

    InstantiateFrameworkFn InstantiateFramework() const { return instantiate_; }
    const DynamicLibrary& Library() const { return library_; }

private:
    DynamicLibrary library_;
    InstantiateFrameworkFn instantiate_ = nullptr;
};

}  // namespace wbhost
