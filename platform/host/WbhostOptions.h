// wbhost's command line.
#pragma once

#include <chrono>
#include <string>

namespace wbhost {

struct WbhostOptions {
    std::string pluginPath;  // empty: DefaultPluginPath()
    std::string target = "horlo://localhost/system";
    std::string recordPath;  // empty: list, do not record
    std::chrono::milliseconds timeout{10000};
    bool watch = false;
    bool refresh = false;
    bool json = false;
    bool checkLeaks = false;
    bool help = false;
};

// Throws WbhostError(ExitCode::kUsage) with the reason.
WbhostOptions ParseOptions(int argc, const char* const* argv);
const char* UsageText();

}  // namespace wbhost
