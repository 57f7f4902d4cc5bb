// wbhost's exit codes, and the exception that carries one of them to main
// together with the message for stderr.
#pragma once

#include <stdexcept>
#include <string>

namespace wbhost {

enum class ExitCode : int {
    kOk = 0,
    kUsage = 1,             // bad command line
    kLoadFailed = 2,        // the plug-in cannot be loaded
    kMissingExport = 3,     // it lacks GetIOControlNames or ReleasingAppRef
    kPluginFailed = 4,      // it answered 7
    kNoList = 5,            // no list before the timeout or the signal
    kUnexpectedResult = 6,  // any other result code, or a malformed result array
    kLeaks = 7,             // --check-leaks: handles or variants left, or bad frees
    kUnloadFailed = 8,      // dlclose failed
    kInternal = 9,          // wbhost itself failed
    kSystemLibrary = 10,    // --system-library: none found, the stand-in, or not the one bound
    kInventory = 11,        // the stand-in library cannot use its inventory file at the start
    kTargetNotUtf8 = 12,    // the plug-in answered 7 for a target that is not UTF-8
    kRecordFailed = 13,     // --record: no library, a refused or failed search, or no file
    kOutputFailed = 14,     // the standard output could not be written
};

class WbhostError : public std::runtime_error {
public:
    WbhostError(ExitCode code, const std::string& message)
        : std::runtime_error(message),
          code_(code)
    {
    }
    ExitCode code() const noexcept { return code_; }

private:
    ExitCode code_;
};

}  // namespace wbhost
