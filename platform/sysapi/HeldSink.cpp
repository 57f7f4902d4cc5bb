/*
 * Ties one reference on a sink to one ledger entry keyed by the holder's own address; after
 * Abandon the null pointer makes destruction do nothing.
 */
#include "platform/sysapi/HeldSink.h"

#include "platform/sysapi/Ledger.h"

namespace zusim {

HeldSink::HeldSink(IksSysNotificationHandler* sink)
    : sink_(sink)
{
    Ledger::Instance().Enter(this, ZUSIM_KIND_HELD_SINK);
    sink_->AddRef();
}

HeldSink::~HeldSink()
{
    if (sink_ == nullptr) return;
    Ledger::Instance().Leave(this);
    sink_->Release();
}

void HeldSink::Abandon() noexcept
{
    if (sink_ == nullptr) return;
    Ledger::Instance().Leave(this);
    sink_ = nullptr;
}

}  // namespace zusim
