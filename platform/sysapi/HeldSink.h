// The library's own reference to a notification sink, held for as long as a
// registration lasts and listed in the ledger meanwhile. Construction takes
// the reference (AddRef), destruction gives it back (Release).
#pragma once

#include "sysapi/SysApi.h"

namespace zusim {

class HeldSink {
public:
    // Throws std::bad_alloc (the ledger entry); the sink is then untouched.
    explicit HeldSink(IksSysNotificationHandler* sink);
    ~HeldSink();
    HeldSink(const HeldSink&) = delete;
    HeldSink& operator=(const HeldSink&) = delete;

    IksSysNotificationHandler* get() const noexcept { return sink_; }
    // Forgets the sink without calling it: for library unload, when the code
    // behind the sink may be gone already.
    void Abandon() noexcept;

private:
    IksSysNotificationHandler* sink_;
};

}  // namespace zusim
