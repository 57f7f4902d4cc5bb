/*
 * Ties the registered URL to the session's lifetime. The destructor clears it only after the
 * release function has returned, so the URL is still registered while that function runs; a
 * constructor that throws never leads to a release call.
 */
#include "platform/host/wbhost/AppRefSession.h"

#include "platform/host/runtime/HostControl.h"
#include "platform/host/base/WbhostError.h"

namespace wbhost {

AppRefSession::AppRefSession(uint32_t appRef, const std::string& targetUrl,
                             ReleasingAppRefFn release)
    : appRef_(appRef),
      release_(release)
{
    if (wbhost_SetAppUrl(appRef, targetUrl.data(), targetUrl.size()) != WBHOST_STATUS_OK) {
        throw WbhostError(ExitCode::kInternal, "the host cannot register the target URL");
    }
}

AppRefSession::~AppRefSession()
{
    release_(appRef_);
    wbhost_ClearAppUrl(appRef_);
}

}  // namespace wbhost
