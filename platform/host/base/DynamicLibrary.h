// One reference to a library loaded with dlopen, given back with dlclose at
// destruction unless Close gave it back first.
#pragma once

#include <memory>
#include <string>

#include "platform/host/base/WbhostError.h"

namespace wbhost {

class DynamicLibrary {
public:
    // dlopen(path, flags). Throws WbhostError(code, failure + ": " + the
    // dynamic linker's reason) when it fails.
    DynamicLibrary(const std::string& path, int flags, ExitCode code, const std::string& failure);
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary() = default;

    // A symbol of the library or of the libraries it needs, or null.
    void* Find(const char* name) const;
    // dlclose now. Throws WbhostError(kUnloadFailed, failure + ": " + reason).
    void Close(const std::string& failure);

private:
    struct Unloader {
        void operator()(void* handle) const noexcept;
    };

    std::unique_ptr<void, Unloader> handle_;
};

}  // namespace wbhost
