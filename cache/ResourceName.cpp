#include "cache/ResourceName.h"

namespace horlo {

// Fixed: docs/contract.md, "Resource names".
const char* const kLocalSystemName = "horlo://localhost/system";

std::string BracketHost(const std::string& host)
{
    if (host.find(':') == std::string::npos) {
        return host;
    }
    if (host.front() == '[' || host.back() == ']') {
        return host;
    }
    return "[" + host + "]";
}

std::string NetworkSystemName(const std::string& host)
{
    // Concatenated, not streamed: a stream would swallow std::bad_alloc and
    // hand out what fitted.
    return "horlo://" + BracketHost(host) + "/system";
}

}  // namespace horlo
