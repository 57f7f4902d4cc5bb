/*
 * Answers for the collection's interfaces and stores added bags under a lock, with failures turned
 * into statuses.
 */
#include "platform/sysapi/BagCollection.h"

namespace zusim {
namespace {

constexpr uint32_t kAddBagPosition = FailablePosition(ZUSIM_IF_COLLECTION, 5);

}  // namespace

void* BagCollection::Answer(const ZuIid& iid) noexcept
{
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
    if (iid == IID_IksSysPropertyBagCollection)
        return static_cast<IksSysPropertyBagCollection*>(this);
    return nullptr;
}

int32_t BagCollection::AddBag(IksSysPropertyBag* bag)
{
    return StatusGuarded([&] {
        // Refused before the fault plan runs, so a null bag does not use up an armed fault.
        if (bag == nullptr) return zusys::kPointer;
        return Simulator::Instance().Faults().Run(ZUSIM_IF_COLLECTION, kAddBagPosition, [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            // Growing first means that running out of memory is met before a reference is taken.
            bags_.reserve(bags_.size() + 1);
            bags_.push_back(platform::ComRef<IksSysPropertyBag>::Share(bag));
            return zusys::kOk;
        });
    });
}

}  // namespace zusim
