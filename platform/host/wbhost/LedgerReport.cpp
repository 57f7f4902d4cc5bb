/*
 * Reads the ledger and variant count through the control functions and reports what is left over.
 * It only reads, so the handles and variants it reports stay as they were.
 */
#include "platform/host/wbhost/LedgerReport.h"

#include <algorithm>
#include <vector>

#include "platform/host/runtime/HostControl.h"

namespace wbhost {

bool ReportLedger(std::ostream& err)
{
    std::vector<WbhostHandleRecord> outstanding(wbhost_LedgerOutstanding(nullptr, 0));
    // The first call only counts and the second fills the buffer. The smaller count wins: records
    // beyond the buffer are left out, and slots the second call did not fill are dropped.
    outstanding.resize(std::min(outstanding.size(),
                                wbhost_LedgerOutstanding(outstanding.data(), outstanding.size())));
    for (const WbhostHandleRecord& record : outstanding) {
        err << "wbhost: leak: handle #" << record.serial << " (" << record.size
            << " bytes) made by " << record.madeBy << " was never freed\n";
    }
    WbhostLedgerCounts counts{};
    wbhost_LedgerCounts(&counts);
    if (counts.badFrees != 0) {
        err << "wbhost: " << counts.badFrees
            << " bad free(s) of null, unknown, freed or host-owned handles\n";
    }
    const std::size_t variants = wbhost_VariantCount();
    if (variants != 0)
        err << "wbhost: leak: " << variants << " variant(s) outside the freed result arrays\n";
    return outstanding.empty() && counts.badFrees == 0 && variants == 0;
}

}  // namespace wbhost
