/*
 * Copies what the library's enumerators deliver into vectors and, the other way, packs a vector of
 * bags into a library collection. Both collectors share one pull loop and differ only in the
 * callback that receives each reference.
 */
#include "sysclient/framework/HardwareSearch.h"

#include <cstdint>
#include <utility>

#include "sysclient/ThrowIfFailed.h"
#include "sysclient/framework/FrameworkCallSites.h"

namespace sysclient {

namespace {

// Calls take(item) for the item of every round that returned 0.
template <class Take>
void DrainItems(IksSysEnumItem* enumerator, Take take)
{
    if (enumerator == nullptr) return;
    for (;;) {
        // Declared inside the loop, so each round starts with an empty reference, and one the
        // callback did not move out is released before the next call.
        ComRef<IUnknown> item;
        uint32_t fetched = 0;
        if (enumerator->Next(1, item.receive(), &fetched) != zusys::kOk) return;
        take(std::move(item));
    }
}

}  // namespace

void CollectBags(IksSysEnumItem* enumerator, std::vector<PropertyBagHandle>& out)
{
    DrainItems(enumerator, [&out](const ComRef<IUnknown>& item) {
        const ComRef<IksSysPropertyBag> bag =
            QueryInterfaceRef<IksSysPropertyBag>(item.get(), IID_IksSysPropertyBag);
        // The test must come first: the handle's constructor throws on null. The handle takes its
        // own reference, so bag can release its one here.
        if (bag) out.emplace_back(bag.get());
    });
}

void CollectItems(IksSysEnumItem* enumerator, ItemReferences& out)
{
    DrainItems(enumerator, [&out](ComRef<IUnknown> item) { out.push_back(std::move(item)); });
}

ComRef<IksSysPropertyBagCollection> MakeCollection(const std::vector<PropertyBagHandle>& items)
{
    ComRef<IksSysPropertyBagCollection> created;
    ThrowIfFailed(zusysCreatePropertyBagCollection(created.receive()), site::kMakeCollection);
    for (const PropertyBagHandle& item : items) static_cast<void>(created->AddBag(item.get()));
    return QueryInterfaceRef<IksSysPropertyBagCollection>(created.get(),
                                                          IID_IksSysPropertyBagCollection);
}

}  // namespace sysclient
