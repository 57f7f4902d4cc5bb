// wbhost: loads a resource-name plug-in as the host does and prints the names
// it offers for one target; see UsageText for the options and exit codes.
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/host/wbhost/AppRefSession.h"
#include "platform/host/explain/ExplanationPrinter.h"
#include "platform/host/record/InventoryRecording.h"
#include "platform/host/runtime/Latin1Codec.h"
#include "platform/host/wbhost/LedgerReport.h"
#include "platform/host/wbhost/NameListPoller.h"
#include "platform/host/wbhost/NameListPrinter.h"
#include "platform/host/wbhost/PluginLibrary.h"
#include "platform/host/wbhost/StandInInventory.h"
#include "platform/host/wbhost/StandardOutput.h"
#include "platform/host/wbhost/StopSignal.h"
#include "platform/host/wbhost/SysApiEntries.h"
#include "platform/host/record/SysApiLibrary.h"
#include "platform/host/wbhost/SystemLibrary.h"
#include "platform/host/base/WbhostError.h"
#include "platform/host/wbhost/WbhostOptions.h"

namespace wbhost {
namespace {

// ListNames hands this one value to both the session and the poller, so the two speak of the same
// reference.
constexpr uint32_t kAppRef = 1;

// Runs one step and turns a WbhostError into its exit code once the message is printed, so the
// caller can go on with later steps such as unloading. Exceptions of other types pass through;
// inside Dispatch they end as kInternal.
template <typename Step>
ExitCode Reported(Step&& step)
{
    try {
        return step();
    } catch (const WbhostError& error) {
        std::cerr << "wbhost: " << error.what() << '\n';
        return error.code();
    }
}

// The earlier failure wins: a failed session followed by a failed unload keeps the session's code,
// and the second code counts only after kOk.
ExitCode FirstFailure(ExitCode first, ExitCode second)
{
    return first != ExitCode::kOk ? first : second;
}

// Prints the starting names as changes from an empty list, then compares each new list with the
// last one printed. The stop request is looked at once a round, so one that arrives during the
// sleep takes effect after that round's poll.
void Watch(const NameListPoller& poller, NameListPrinter& printer, std::vector<std::string> names,
           const StopSignal& stop)
{
    printer.PrintChanges({}, names);
    while (!stop.Requested()) {
        std::this_thread::sleep_for(NameListPoller::kInterval);
        PollResult polled = poller.Poll(false);
        // A round without a list leaves names as it was, so the next list is compared with what
        // was last printed and no false removals appear.
        if (polled.status != PollStatus::kList) continue;
        printer.PrintChanges(names, polled.names);
        // Moved only after printing, because the comparison needs both lists.
        names = std::move(polled.names);
    }
}

ExitCode ListNames(const WbhostOptions& options, const PluginLibrary& plugin,
                   const StopSignal& stop)
{
    // Declared before the poller and the printer, so the session outlives both and covers the
    // whole listing.
    const AppRefSession session(kAppRef, options.target, plugin.ReleasingAppRef());
    const NameListPoller poller(plugin.GetIOControlNames(), kAppRef);
    NameListPrinter printer(std::cout, options.json);
    FirstList first = poller.WaitForList(
        {options.target, options.timeout, options.refresh, !options.watch}, stop);
    if (options.watch) {
        // The notice goes to standard error, which leaves standard output to the names, also with
        // --json.
        if (first.interim)
            std::cerr << "wbhost: the discovery of " << options.target
                      << " is under way; its names follow as it finds them\n";
        Watch(poller, printer, std::move(first.names), stop);
    } else {
        printer.PrintList(first.names);
    }
    return ExitCode::kOk;
}

// A plug-in cannot say why it failed; for a target that is not UTF-8 wbhost can.
ExitCode RunSession(const WbhostOptions& options, const PluginLibrary& plugin,
                    const StopSignal& stop)
{
    try {
        return ListNames(options, plugin, stop);
    } catch (const WbhostError& error) {
        // Only a plug-in failure on an ill-formed target gets the clearer code. A well-formed
        // target that the plug-in refuses keeps kPluginFailed, and the bare throw passes the
        // original error on unchanged.
        if (error.code() != ExitCode::kPluginFailed || IsWellFormedUtf8(options.target)) throw;
        throw WbhostError(ExitCode::kTargetNotUtf8,
                          "the target URL is not valid UTF-8; the plug-in refused it (result 7)");
    }
}

std::optional<SystemLibrary> SystemLibraryIf(bool wanted)
{
    if (!wanted) return std::nullopt;
    // Builds the library inside the optional, so SystemLibrary need not be copied or moved.
    return std::optional<SystemLibrary>(std::in_place);
}

// The system configuration library as --record and --explain open it: with
// --system-library the system's own first, so that opening by the soname
// finds that one (and it is unloaded last), then checked as the plug-in is.
class OpenedSysApi {
public:
    explicit OpenedSysApi(bool systemLibrary)
        : system_(SystemLibraryIf(systemLibrary))
    {
        // Both libraries are open by now, since members are built before this body runs. A check
        // that throws therefore still has them closed by their destructors.
        if (system_) system_->CheckUsedBy(library_.Library());
        CheckStandInInventory(library_.Library());
    }

    const SysApiLibrary& Library() const { return library_; }

private:
    // The order of these two members matters: they are built from top to bottom and destroyed in
    // reverse. Swapping them would open library_ before the system's own.
    std::optional<SystemLibrary> system_;
    SysApiLibrary library_;
};

// Lists the names, unloads the plug-in and then, if asked, reads the ledger. The unload is tried
// even when the session fails with a WbhostError, and each step reports its own error.
ExitCode Run(const WbhostOptions& options)
{
    const StopSignal stop;
    // Loaded before the plug-in, unloaded after it.
    const std::optional<SystemLibrary> system = SystemLibraryIf(options.systemLibrary);
    PluginLibrary plugin(options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    if (system) system->CheckUsedBy(plugin.Library());
    CheckStandInInventory(plugin.Library());
    const ExitCode session = Reported([&] { return RunSession(options, plugin, stop); });
    // Closed here and not left to the destructor, so that a failed unload gives an exit code and
    // the ledger is read after the plug-in has gone.
    const ExitCode unload = Reported([&] {
        plugin.Close();
        return ExitCode::kOk;
    });
    const ExitCode code = FirstFailure(session, unload);
    // The ledger is reported even after a failure, but kLeaks becomes the exit code only if
    // session and unload both gave kOk.
    if (!options.checkLeaks || ReportLedger(std::cerr)) return code;
    return FirstFailure(code, ExitCode::kLeaks);
}

// FILE is looked at before any library is loaded, so that one that cannot be
// recorded into fails at once.
ExitCode Record(const WbhostOptions& options)
{
    const StopSignal stop;
    // The callback holds a reference to stop, so stop has to be declared first and outlive the
    // recording.
    InventoryRecording recording(options.recordPath,
                                 {options.timeout, [&stop] { return stop.Requested(); }});
    const OpenedSysApi opened(options.systemLibrary);
    const std::string summary =
        recording.Record(opened.Library().InstantiateFramework(), options.target);
    std::cerr << "wbhost: " << summary << '\n';
    return ExitCode::kOk;
}

ExitCode Explain(const WbhostOptions& options)
{
    const OpenedSysApi opened(options.systemLibrary);
    // The entries are routed to the opened library before ExplainTarget runs.
    RouteSysApiEntries(opened.Library());
    // The pointer leads into the opened library, so opened has to stay alive until ExplainTarget
    // is done.
    const auto itemName =
        reinterpret_cast<ItemNameFn>(opened.Library().Library().Find("zusim_ItemName"));
    const TargetExplanation explained = ExplainTarget(options.target, itemName);
    if (options.json) {
        PrintExplanationJson(std::cout, explained);
    } else {
        PrintExplanation(std::cout, explained);
    }
    return ExitCode::kOk;
}

// The first match decides: help, version, record, explain, then the ordinary run. With both a
// record path and explain set, it records. Errors from ParseOptions reach the outer catch and get
// the hint about --help; a WbhostError inside a step is already handled by Reported and gets none.
int Dispatch(int argc, const char* const* argv)
{
    try {
        const WbhostOptions options = ParseOptions(argc, argv);
        if (options.help) {
            std::cout << UsageText(FindDefaultPlugin());
            return static_cast<int>(Reported([] {
                CheckWritten(std::cout);  // while errno still says why
                return ExitCode::kOk;
            }));
        }
        if (options.version) {
            std::cout << VersionText();
            return 0;
        }
        if (!options.recordPath.empty())
            return static_cast<int>(Reported([&] { return Record(options); }));
        if (options.explain) return static_cast<int>(Reported([&] { return Explain(options); }));
        return static_cast<int>(Reported([&] { return Run(options); }));
    } catch (const WbhostError& error) {
        std::cerr << "wbhost: " << error.what() << "\nTry 'wbhost --help'.\n";
        return static_cast<int>(error.code());
    } catch (const std::exception& error) {
        std::cerr << "wbhost: " << error.what() << '\n';
        return static_cast<int>(ExitCode::kInternal);
    }
}

// Output that could not be written fails the run, also when only the end shows it.
int Main(int argc, const char* const* argv)
{
    const auto code = static_cast<ExitCode>(Dispatch(argc, argv));
    if (code == ExitCode::kOutputFailed) return static_cast<int>(code);  // said already
    // The close runs whatever code is, since arguments are evaluated before the call; an earlier
    // failure still keeps its own code.
    return static_cast<int>(FirstFailure(code, Reported([] {
                                             CloseStandardOutput();
                                             return ExitCode::kOk;
                                         })));
}

}  // namespace
}  // namespace wbhost

int main(int argc, char** argv)
{
    return wbhost::Main(argc, argv);
}
