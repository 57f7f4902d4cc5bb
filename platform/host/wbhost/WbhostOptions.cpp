/*
 * Turns the command line into a WbhostOptions and builds the texts for help and version.
 * ParseOptions walks the arguments once, looks each name up in two constant tables, lets the entry
 * found store its value or set its flag, and notes it in a RefusedByMode. That list is held
 * against the chosen mode only after the walk, so the order of the arguments does not matter. A
 * refusal leaves as a WbhostError with kUsage, and the caller gets no half-filled options.
 * UsageText joins fixed text with the default plug-in and the system's library folders, which
 * Listed wraps.
 */
#include "platform/host/wbhost/WbhostOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/wbhost/PluginLibrary.h"
#include "platform/host/wbhost/SystemLibrary.h"
#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

// 365 days in seconds. The bound also keeps the value in milliseconds, about 3.2e10, far inside a
// long long.
constexpr double kMaxTimeoutSeconds = 86400.0 * 365;

[[noreturn]] void Reject(const std::string& reason)
{
    throw WbhostError(ExitCode::kUsage, reason);
}

std::chrono::milliseconds ParseTimeout(const std::string& text)
{
    char* end = nullptr;
    // strtod reports a range error only through errno and does not clear it on success, so an old
    // value would refuse a good number.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // A rest after the number, as in "5s", leaves end before the terminator. isfinite is needed
    // because strtod accepts "inf" and "nan", and a NaN would pass both comparisons.
    if (*end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > kMaxTimeoutSeconds) {
        Reject("--timeout needs a positive number of seconds, not '" + text + "'");
    }
    // Rounded up so that a tiny positive timeout does not become zero: "1.5" gives 1500 ms, and
    // "0.0001" gives 1 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

// The modes besides listing that honour an option; any other mode refuses it.
enum Honours : unsigned { kListingOnly = 0, kRecording = 1, kExplaining = 2, kEveryMode = 3 };

// An option that takes a value. The lambdas in the table capture nothing, so they convert to this
// plain function pointer and the table can be constexpr.
struct ValueOption {
    std::string_view name;
    void (*apply)(WbhostOptions& options, const std::string& value);
    unsigned honours;
};

constexpr ValueOption kValueOptions[] = {
    {"--plugin",
     [](WbhostOptions& options, const std::string& value) { options.pluginPath = value; },
     kListingOnly},
    {"--target", [](WbhostOptions& options, const std::string& value) { options.target = value; },
     kEveryMode},
    {"--record",
     [](WbhostOptions& options, const std::string& value) { options.recordPath = value; },
     kRecording},
    {"--timeout",
     [](WbhostOptions& options, const std::string& value) {
         options.timeout = ParseTimeout(value);
     },
     kRecording},
};

// An option that is only present or absent. Two names may share one member, as --help and -h do,
// and then count as the same option when repeated.
struct FlagOption {
    std::string_view name;
    bool WbhostOptions::*flag;
    unsigned honours;
};

// --help and --version answer before anything is run, in every mode.
constexpr FlagOption kFlagOptions[] = {
    {"--watch", &WbhostOptions::watch, kListingOnly},
    {"--refresh", &WbhostOptions::refresh, kListingOnly},
    {"--json", &WbhostOptions::json, kExplaining},
    {"--check-leaks", &WbhostOptions::checkLeaks, kListingOnly},
    {"--system-library", &WbhostOptions::systemLibrary, kEveryMode},
    {"--explain", &WbhostOptions::explain, kExplaining},
    {"--help", &WbhostOptions::help, kEveryMode},
    {"-h", &WbhostOptions::help, kEveryMode},
    {"--version", &WbhostOptions::version, kEveryMode},
};

// Finds the entry whose name matches exactly; abbreviations are not accepted. The pointer leads
// into the table itself, so ParseOptions can compare pointers to tell whether an option came
// before.
template <typename Option, size_t count>
const Option* Named(const Option (&options)[count], std::string_view name)
{
    for (const Option& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

// The options given that a mode besides listing does not honour; either mode
// refuses them (and the other mode's option) beside it.
class RefusedByMode {
public:
    // Each option once: a repeated one is refused before.
    void Given(std::string_view name, unsigned honours) { given_.push_back({name, honours}); }

    // With both modes given, the --record check comes first and names --explain as the option it
    // cannot be combined with.
    void Check(const WbhostOptions& options) const
    {
        if (!options.recordPath.empty()) Check("--record", kRecording);
        if (options.explain) Check("--explain", kExplaining);
    }

private:
    struct GivenOption {
        std::string_view name;
        unsigned honours;
    };

    // Lists each given option whose bits lack this mode's. For --explain --json --timeout=5,
    // --json has the bit 2 and passes, while --timeout has only 1 and is named in the refusal. The
    // mode's own option carries its own bit, so it is not listed against itself.
    void Check(std::string_view mode, unsigned bit) const
    {
        std::string listed;
        for (const GivenOption& given : given_)
            if ((given.honours & bit) == 0)
                listed.append(listed.empty() ? "" : ", ").append(given.name);
        if (listed.empty()) return;
        Reject(std::string(mode) +
               " loads no plug-in and lists nothing; it cannot be combined with " + listed);
    }

    // Kept in command-line order, which is also the order in the message.
    std::vector<GivenOption> given_;
};

// The longest line that Listed builds from several words, indent included.
constexpr size_t kHelpWidth = 79;
constexpr std::string_view kHelpIndent = "                     ";

// The words with commas between them, on new lines of the help's second column.
std::string Listed(const std::vector<std::string>& words)
{
    std::string text;
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        // The comma is joined to the word before measuring, so it cannot push a line past the
        // width.
        const std::string word = words[i] + (i + 1 < words.size() ? "," : "");
        // The 1 is the space before the word. An empty line takes its first word whatever the
        // length, so an overlong folder gets a line to itself and no blank line comes before it.
        if (!line.empty() && kHelpIndent.size() + line.size() + 1 + word.size() > kHelpWidth) {
            text.append("\n").append(kHelpIndent).append(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still
    // pending here.
    return text.append("\n").append(kHelpIndent).append(line);
}

[[noreturn]] void RejectRepeated(std::string_view name)
{
    Reject(std::string(name) + " is given more than once");
}

// The value after "=", or else the next argument, which must not look like an
// option: "--target --json" is more likely a forgotten URL than a URL.
std::string ValueOf(std::string_view name, const std::optional<std::string>& attached, int argc,
                    const char* const* argv, int& i)
{
    // "--target=" arrives as an attached empty string, not as none, so it does not swallow the
    // next argument; ParseOptions then refuses it as empty.
    if (attached) return *attached;
    if (i + 1 >= argc) Reject(std::string(name) + " needs a value");
    const std::string_view next = argv[i + 1];
    // Only two dashes count as an option here, so a lone "-" stays usable as the value of
    // --record.
    if (next.substr(0, 2) == "--") {
        Reject(std::string(name) + " needs a value, not the option '" + std::string(next) +
               "'; write " + std::string(name) + "=VALUE for a value that starts with --");
    }
    // Moves the caller's index too, so that its loop does not read the value as an argument of its
    // own.
    return argv[++i];
}

}  // namespace

// Throws at the first argument it cannot accept, from left to right; conflicts with a mode are
// reported only when each argument is acceptable by itself. Options not given keep the defaults of
// WbhostOptions.
WbhostOptions ParseOptions(int argc, const char* const* argv)
{
    WbhostOptions options;
    RefusedByMode refused;
    std::vector<const ValueOption*> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Only the first "=" separates: "--target=a=b" has the value "a=b". Without one, find
        // gives npos and substr takes the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::optional<std::string> attached;
        if (equals != std::string_view::npos) attached.emplace(arg.substr(equals + 1));
        if (const ValueOption* option = Named(kValueOptions, name)) {
            // Tested before the value is read, so a repeated option is reported as such even when
            // its value is missing.
            if (std::find(given.begin(), given.end(), option) != given.end()) RejectRepeated(name);
            given.push_back(option);
            const std::string value = ValueOf(name, attached, argc, argv, i);
            // An empty value must not get through: RefusedByMode takes an empty recordPath to mean
            // that --record was not given.
            if (value.empty()) Reject(std::string(name) + " needs a value, not an empty one");
            option->apply(options, value);
            refused.Given(option->name, option->honours);
        } else if (const FlagOption* option = Named(kFlagOptions, name)) {
            if (attached) Reject(std::string(name) + " takes no value");
            // The flag doubles as the record of having been given, so a flag in this table must
            // start out false in WbhostOptions; one that defaults to true would be refused at its
            // first use.
            if (options.*(option->flag)) RejectRepeated(name);
            options.*(option->flag) = true;
            refused.Given(option->name, option->honours);
        } else {
            Reject("unknown argument '" + std::string(arg) + "'");
        }
    }
    // Has to follow the loop, since the option that chooses the mode may come last.
    refused.Check(options);
    return options;
}

// Describes the default plug-in by which and where and does not read its path, so the help can be
// printed even when that path is unknown.
std::string UsageText(const DefaultPlugin& plugin)
{
    // Starts with the line break because the literal before it ends without one; each inserted
    // piece thus opens its own line in the second column.
    const std::string indent = "\n" + std::string(kHelpIndent);
    return R"(Usage: wbhost [options]

Loads a resource-name plug-in the way Wirebench does, asks it for the resource
names of one target and prints them, one per line. The plug-in runs against
the stand-in system library libzusysapi.so.1 of the developer kit, which reads
its inventory from the JSON file named by the environment variable
ZUSYSAPI_SIM_INVENTORY, or else uses a built-in one.

Options:
  --plugin=PATH      the plug-in to load; default:)" +
           indent + plugin.which + "," + indent + plugin.where +
           (plugin.fromOwnFolder ? indent + "from the folder of wbhost" : std::string()) +
           R"(
  --target=URL       target URL of the application reference
                     (default: horlo://localhost/system)
  --record=FILE      record what the system library answers for the target
                     into FILE, an inventory the stand-in replays; no listing
                     (only --target, --timeout and --system-library go with
                     it; FILE "-" is stdout)
  --explain          instead of listing, search the target as the plug-in does
                     and print, for every item, what its rules read, how each
                     rule decided, and the names it yields or why none; then
                     the list the plug-in hands out (with --json: one JSON
                     document); no plug-in is loaded (only --target, --json
                     and --system-library go with it)
  --refresh          ask the plug-in for a refresh first
  --timeout=SECONDS  how long to wait for the list that discovery produces
                     (with --watch: for the first list), or how long a
                     recording may take (default: 10)
  --watch            keep polling and print each change of the list as
                     "+ name" and "- name" lines, until SIGINT or SIGTERM
  --json             print the list as a JSON array of strings (with --watch:
                     the whole list on one line at every change)
  --check-leaks      after unloading, fail if the plug-in left host handles or
                     variants behind or freed a handle it did not own
  --system-library   run the plug-in against the system's libzusysapi.so.1
                     instead of the stand-in: the first one in the folders of
                     LD_LIBRARY_PATH, then those listed in /etc/ld.so.conf,
                     then those of the system:)" +
           Listed(SystemLibrary::SystemFolders()) + R"(
  -h, --help         print this text
  --version          print the version of wbhost

A value may also follow its option as the next argument (--plugin PATH), but
one that starts with -- only after "=" (--target=--x). An empty value is
refused, and so is an option given twice.

In the lines (not in JSON), a name's control characters are escaped, so that
one name is one line and nothing reaches the terminal as a command: \xHH for
U+0000 to U+001F and U+007F (ESC is \x1b), \u00HH for U+0080 to U+009F, and
\\ for a backslash.

Recording a user's inventory:
  on the user's machine:  wbhost --system-library --record=inventory.json
  anywhere else:          ZUSYSAPI_SIM_INVENTORY=inventory.json wbhost
  The file holds what the library answered for every property the plug-in
  reads, failures included; the stand-in replays it, so the plug-in lists the
  same names. FILE must be a regular file or not exist yet; a symbolic link
  is followed, and a device, FIFO, socket or folder refused. The recording
  replaces FILE whole once it is complete (hard links to the old file keep
  the old content); it keeps an existing file's mode, and its owner and group
  where the user may set them, and a new file gets mode 0600.
  why a device is missing: ZUSYSAPI_SIM_INVENTORY=inventory.json wbhost --explain

Exit codes:
  0   success
  1   bad command line
  2   the plug-in cannot be loaded
  3   the plug-in lacks GetIOControlNames or ReleasingAppRef
  4   the plug-in reported a failure (result 7)
  5   no list arrived before the timeout (or before SIGINT/SIGTERM), or the
      discovery was still running at the timeout; with --record: the
      recording did not end within the timeout, or SIGINT, SIGTERM or SIGHUP
      stopped it (FILE is then left as it was)
  6   the plug-in gave another unexpected result or a malformed result array
  7   --check-leaks found handles or variants left behind, or bad frees
  8   the plug-in cannot be unloaded
  9   wbhost itself failed
  10  --system-library: the system has no libzusysapi.so.1, it cannot be
      loaded, it is the stand-in, or the plug-in is bound to another one
  11  the stand-in's inventory file cannot be read or parsed at the start
      (a later bad edit while --watch runs keeps the previous inventory)
  12  the target URL is not valid UTF-8, and the plug-in refused it (result 7)
  13  --record or --explain failed: no library, a refused or failed search;
      --record: FILE is not a regular file, or it cannot be written (FILE is
      then left as it was)
  14  the standard output cannot be written (a full disk, a closed output);
      what was written may be cut short
)";
}

std::string VersionText()
{
    // WBHOST_VERSION has to expand to a string literal, as the three pieces are joined at compile
    // time.
    return "wbhost " WBHOST_VERSION "\n";
}

}  // namespace wbhost
