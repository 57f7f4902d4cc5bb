// The check of the host ledger after the plug-in is gone.
#pragma once

#include <ostream>

namespace wbhost {

// Writes one line per handle still outstanding, and a line each for bad frees
// and variants left, to err; true when there was nothing to write.
bool ReportLedger(std::ostream& err);

}  // namespace wbhost
