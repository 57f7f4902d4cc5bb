/*
 * Holds a dlopen handle in a unique_ptr whose deleter ignores dlclose's result, while Close
 * reports a failure as an exception.
 */
#include "platform/host/base/DynamicLibrary.h"

#include <dlfcn.h>

namespace wbhost {
namespace {

std::string LastDlError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

void DynamicLibrary::Unloader::operator()(void* handle) const noexcept
{
    dlclose(handle);
}

DynamicLibrary::DynamicLibrary(const std::string& path, int flags, ExitCode code,
                               const std::string& failure)
    : handle_(dlopen(path.c_str(), flags))
{
    if (!handle_) throw WbhostError(code, failure + ": " + LastDlError());
}

void* DynamicLibrary::Find(const char* name) const
{
    // Needs the open handle, so call it before Close.
    return dlsym(handle_.get(), name);
}

void DynamicLibrary::Close(const std::string& failure)
{
    // release empties handle_ before the result is known, so the destructor does not call dlclose
    // again even when this throws.
    if (dlclose(handle_.release()) != 0)
        throw WbhostError(ExitCode::kUnloadFailed, failure + ": " + LastDlError());
}

}  // namespace wbhost
