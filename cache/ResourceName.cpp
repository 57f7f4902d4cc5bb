#include "cache/ResourceName.h"

#include <sstream>

namespace horlo {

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
    std::ostringstream name;
    name << "horlo://" << BracketHost(host) << "/system";
    return name.str();
}

}  // namespace horlo
