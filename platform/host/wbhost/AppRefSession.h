// One application reference of wbhost, from registering its target URL with
// the host to retiring it: the plug-in's ReleasingAppRef runs when the session
// ends, before the plug-in is unloaded, as the host does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/wbhost/PluginLibrary.h"

namespace wbhost {

class AppRefSession {
public:
    // Throws WbhostError(kInternal) when the host cannot take the URL.
    AppRefSession(uint32_t appRef, const std::string& targetUrl, ReleasingAppRefFn release);
    AppRefSession(const AppRefSession&) = delete;
    AppRefSession& operator=(const AppRefSession&) = delete;
    ~AppRefSession();

private:
    uint32_t appRef_;
    ReleasingAppRefFn release_;
};

}  // namespace wbhost
