/*
 * Turns the argument vector into a WbhostOptions in one pass from left to right. ParseOptions
 * starts from the struct's defaults and overwrites a field for each option it meets, so a repeated
 * option keeps its last value. Options with a value take the next argument through a small lambda
 * that moves the loop index. Bad input ends the parse with a kUsage error that carries the reason.
 */
#include "platform/host/WbhostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/host/WbhostError.h"

namespace wbhost {
namespace {

// A year, 31536000 seconds. The bound also keeps the milliseconds, about 3.2e10, well inside a
// long long.
constexpr double kMaxTimeoutSeconds = 86400.0 * 365;

[[noreturn]] void Reject(const std::string& reason)
{
    throw WbhostError(ExitCode::kUsage, reason);
}

std::chrono::milliseconds ParseTimeout(const std::string& text)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so an old value would
    // reject a good number.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // end stops at the first character not parsed, so "10s" fails on the 's'. Empty text needs its
    // own test, because end then points at the terminator. NaN needs isfinite, as both comparisons
    // with it are false.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > kMaxTimeoutSeconds) {
        Reject("--timeout needs a positive number of seconds, not '" + text + "'");
    }
    // Rounds up, so a tiny positive timeout never becomes zero: 0.0001 seconds gives 1 ms, and 1.5
    // gives 1500.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

}  // namespace

WbhostOptions ParseOptions(int argc, const char* const* argv)
{
    WbhostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Reject(std::string(arg) + " needs a value");
            // Advancing i makes the loop skip the value. The next argument is taken whatever it
            // looks like: "--target --json" sets the target to "--json".
            return argv[++i];
        };
        if (arg == "--plugin")
            options.pluginPath = value();
        else if (arg == "--target")
            options.target = value();
        else if (arg == "--record")
            options.recordPath = value();
        else if (arg == "--timeout")
            options.timeout = ParseTimeout(value());
        else if (arg == "--watch")
            options.watch = true;
        else if (arg == "--refresh")
            options.refresh = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--check-leaks")
            options.checkLeaks = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else
            Reject("unknown argument '" + std::string(arg) + "'");
    }
    return options;
}

const char* UsageText()
{
    // The defaults in this text repeat those of WbhostOptions, such as 10 seconds for the timeout,
    // and have to change with them.
    return R"(Usage: wbhost [options]

Loads a resource-name plug-in the way Wirebench does, asks it for the resource
names of one target and prints them, one per line.

Options:
  --plugin PATH      the plug-in to load (default: the one built beside wbhost,
                     ../../provider/libhorlo_wbprovider.so from wbhost's folder,
                     or else the installed plug-in)
  --target URL       target URL of the application reference
                     (default: horlo://localhost/system)
  --record FILE      record what the system library answers for the target
                     into FILE, an inventory the stand-in replays; no listing
  --refresh          ask the plug-in for a refresh first
  --timeout SECONDS  how long to wait for the (first) list (default: 10)
  --watch            keep polling and print each change of the list as
                     "+ name" and "- name" lines, until SIGINT or SIGTERM
  --json             print the list as a JSON array of strings (with --watch:
                     the whole list on one line at every change)
  --check-leaks      after unloading, fail if the plug-in left host handles or
                     variants behind or freed a handle it did not own
  -h, --help         print this text

Exit codes:
  0  success
  1  bad command line
  2  the plug-in cannot be loaded
  3  the plug-in lacks GetIOControlNames or ReleasingAppRef
  4  the plug-in reported a failure (result 7)
  5  no list arrived before the timeout (or before SIGINT/SIGTERM)
  6  the plug-in gave another unexpected result or a malformed result array
  7  --check-leaks found handles or variants left behind, or bad frees
  8  the plug-in cannot be unloaded
  9  wbhost itself failed
  10 --record failed: no library, a refused or failed search, or FILE unwritable
)";
}

}  // namespace wbhost
