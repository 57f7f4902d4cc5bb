#include "sysclient/ImportException.h"

namespace sysclient {

// Copying the list allocates before any reference is taken, so a failing
// allocation leaves every count as it was.
ImportException::ImportException(int32_t status, const SourceLocation& location,
                                 const ItemReferences& items)
    : HResultException(status, location),
      items_(items)
{
}

}  // namespace sysclient
