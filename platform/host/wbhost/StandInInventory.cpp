/*
 * Looks up an optional entry of the loaded library and turns a non-empty problem text from it into
 * an exception.
 */
#include "platform/host/wbhost/StandInInventory.h"

#include <algorithm>
#include <string>

#include "platform/host/base/DynamicLibrary.h"
#include "platform/host/base/WbhostError.h"
#include "platform/sysapi/SimControl.h"

namespace wbhost {

void CheckStandInInventory(const DynamicLibrary& library)
{
    using TakeInventoryError = decltype(&zusim_TakeInventoryError);
    const auto take =
        reinterpret_cast<TakeInventoryError>(library.Find("zusim_TakeInventoryError"));
    if (take == nullptr) return;
    // The call without a buffer returns the text's length; the next one offers size() + 1 bytes,
    // which includes the string's own terminator.
    std::string problem(take(nullptr, 0), '\0');
    if (problem.empty()) return;
    // The problem stays the library's answer after the first call took it.
    problem.resize(std::min(problem.size(), take(problem.data(), problem.size() + 1)));
    throw WbhostError(ExitCode::kInventory, "the inventory cannot be used: " + problem);
}

}  // namespace wbhost
