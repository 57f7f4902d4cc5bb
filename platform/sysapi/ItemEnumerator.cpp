/*
 * Deals out the items of one search in order, wrapping each in a new object when it is asked for.
 * Next works under the enumerator's lock and goes on from the position the previous call left.
 */
#include "platform/sysapi/ItemEnumerator.h"

#include <vector>

#include "platform/sysapi/ItemObject.h"

namespace zusim {
namespace {

constexpr uint32_t kNextPosition = FailablePosition(ZUSIM_IF_ITEM_ENUMERATOR, 3);

}  // namespace

void* ItemEnumerator::Answer(const ZuIid& iid) noexcept
{
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
    if (iid == IID_IksSysEnumItem) return static_cast<IksSysEnumItem*>(this);
    return nullptr;
}

int32_t ItemEnumerator::Next(uint32_t count, IUnknown** items, uint32_t* fetched)
{
    return StatusGuarded([&] {
        if (fetched != nullptr) *fetched = 0;
        if (items == nullptr) return zusys::kPointer;
        return Simulator::Instance().Faults().Run(ZUSIM_IF_ITEM_ENUMERATOR, kNextPosition, [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            // All objects are made before any is handed out, so that a failure
            // leaves the caller with nothing to release.
            std::vector<platform::ComRef<ItemObject>> made;
            for (std::size_t i = next_; i < items_.size() && made.size() < count; ++i)
                made.push_back(ItemObject::Create(items_[i]));
            // Moves only after every Create has succeeded, so a call that throws skips no items.
            next_ += made.size();
            for (std::size_t i = 0; i < made.size(); ++i) items[i] = made[i].Detach();
            if (fetched != nullptr) *fetched = static_cast<uint32_t>(made.size());
            // Of 3 items fetched 2 at a time, the first call gives 2 and kOk, the second 1 and
            // kFalse. A count of 0 gives kOk.
            return made.size() == count ? zusys::kOk : zusys::kFalse;
        });
    });
}

}  // namespace zusim
