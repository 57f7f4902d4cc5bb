// Receiver of change notifications from the system configuration library.
//
// The notification sink calls OnNotification on the library's own
// notification thread, once per Notify; an implementation must be safe to
// call there, concurrently with its other operations. It may throw: the sink
// turns exceptions into a status for the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysclient {

class FrameworkNotificationHandler {
public:
    virtual void OnNotification(int32_t eventKind, std::vector<std::string>& names) = 0;

protected:
    // Never destroyed through this interface.
    ~FrameworkNotificationHandler() = default;
};

}  // namespace sysclient
