// Draining of the library's item enumerators, and the property-bag
// collections that the import operation sends.
//
// Enumerators are asked for one item per round until Next returns anything
// but 0; that status is never reported, so a failing Next ends the list
// quietly with the items before it. Every reference delivered on the way is
// released once, also when an exception leaves.
#pragma once

#include <vector>

#include "sysclient/ComRef.h"
#include "sysclient/framework/Framework.h"
#include "sysapi/SysApi.h"
#include "sysclient/propbag/PropertyBagHandle.h"

namespace sysclient {

// Appends a handle for every delivered item that answers the property-bag
// interface, in delivery order; other items and empty rounds are skipped. A
// null enumerator appends nothing.
void CollectBags(IksSysEnumItem* enumerator, std::vector<PropertyBagHandle>& out);

// Appends every item as delivered, an empty reference for a round that
// delivered none. A null enumerator appends nothing.
void CollectItems(IksSysEnumItem* enumerator, ItemReferences& out);

// A new collection holding the bags of items, in order, as its collection
// interface, or null when it does not answer that. A failing creation throws
// HResultException; the statuses of adding the bags are not examined.
ComRef<IksSysPropertyBagCollection> MakeCollection(const std::vector<PropertyBagHandle>& items);

}  // namespace sysclient
