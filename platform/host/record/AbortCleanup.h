// The one file wbhost removes when it must end by a signal without its clean
// end (a library call that does not return): the temporary file of an
// unfinished recording. Set and cleared on the main thread; RemoveFileOnAbort
// runs in a signal handler and is async-signal-safe. A path longer than the
// room kept for it is not kept.
#pragma once

#include <string>

namespace wbhost {

void RemoveOnAbort(const std::string& path) noexcept;
void KeepOnAbort() noexcept;
// Called by the signal handler that ends wbhost.
void RemoveFileOnAbort() noexcept;

}  // namespace wbhost
