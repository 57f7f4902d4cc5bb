/*
 * Construction loads the library and looks up its entry point, so an object that exists has both;
 * either failure throws kRecordFailed with the dynamic linker's reason.
 */
#include "platform/host/SysApiLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/host/WbhostError.h"

namespace wbhost {
namespace {

constexpr char kSoname[] = "libzusysapi.so.1";

[[noreturn]] void Refuse(const std::string& what)
{
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* error = dlerror();
    throw WbhostError(ExitCode::kRecordFailed,
                      what + ": " + (error != nullptr ? error : "unknown error"));
}

}  // namespace

void SysApiLibrary::Unloader::operator()(void* handle) const noexcept
{
    dlclose(handle);
}

SysApiLibrary::SysApiLibrary()
    : handle_(dlopen(kSoname, RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_) Refuse(std::string("cannot load ") + kSoname);
    void* entry = dlsym(handle_.get(), "zusysInstantiateFramework2");
    // A throw here still closes the library, because handle_ is already constructed.
    if (entry == nullptr) Refuse(std::string(kSoname) + " lacks zusysInstantiateFramework2");
    instantiate_ = reinterpret_cast<InstantiateFrameworkFn>(entry);
}

}  // namespace wbhost
