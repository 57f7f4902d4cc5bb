/*
 * Loads the system configuration library and looks up its one entry point while constructing, so
 * that an object that exists holds a non-null function pointer.
 */
#include "platform/host/record/SysApiLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

constexpr char kSoname[] = "libzusysapi.so.1";

}  // namespace

SysApiLibrary::SysApiLibrary()
    : library_(kSoname, RTLD_NOW | RTLD_LOCAL, ExitCode::kRecordFailed,
               std::string("cannot load ") + kSoname)
{
    void* entry = library_.Find("zusysInstantiateFramework2");
    // Throwing here still destroys library_, which is already constructed.
    if (entry == nullptr) {
        throw WbhostError(ExitCode::kRecordFailed,
                          std::string(kSoname) + " lacks zusysInstantiateFramework2");
    }
    instantiate_ = reinterpret_cast<InstantiateFrameworkFn>(entry);
}

}  // namespace wbhost
