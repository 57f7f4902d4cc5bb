// wbhost's command line.
#pragma once

#include <chrono>
#include <string>

namespace wbhost {

struct DefaultPlugin;

struct WbhostOptions {
    std::string pluginPath;  // empty: DefaultPluginPath()
    std::string target = "horlo://localhost/system";
    std::string recordPath;  // empty: list, do not record
    std::chrono::milliseconds timeout{10000};
    bool watch = false;
    bool refresh = false;
    bool json = false;
    bool checkLeaks = false;
    bool systemLibrary = false;
    bool explain = false;
    bool help = false;
    bool version = false;
};

// Options with a value take it as the next argument or after "=" (--plugin
// PATH, --plugin=PATH); an empty value is refused. Throws
// WbhostError(ExitCode::kUsage) with the reason.
WbhostOptions ParseOptions(int argc, const char* const* argv);
// The whole manual, with the default plug-in of this copy of wbhost.
std::string UsageText(const DefaultPlugin& plugin);
// "wbhost <package version>".
std::string VersionText();

}  // namespace wbhost
