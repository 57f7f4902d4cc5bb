// The failing status of the import call, with the items the failing call
// still delivered. The exception holds a reference of its own to each
// non-null item (taken at construction and by every copy) and releases each
// once when it is destroyed. Carries no message.
#pragma once

#include <vector>

#include "sysclient/ComRef.h"
#include "sysclient/HResultException.h"

namespace sysclient {

// Items as the library delivered them, each holding its own reference (or
// none, for a round that delivered no item).
typedef std::vector<ComRef<IUnknown>> ItemReferences;

class ImportException : public HResultException {
public:
    ImportException(int32_t status, const SourceLocation& location, const ItemReferences& items);

    const ItemReferences& items() const noexcept { return items_; }

private:
    ItemReferences items_;
};

}  // namespace sysclient
