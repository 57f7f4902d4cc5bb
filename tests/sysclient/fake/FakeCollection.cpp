/*
 * Logs each added bag by name without keeping it, returns the preset addStatus, and can refuse the
 * collection interface to exercise a caller's fallback.
 */
#include "tests/sysclient/fake/FakeCollection.h"

#include "tests/sysclient/fake/Render.h"

namespace fake {

int32_t FakeCollection::AddBag(IksSysPropertyBag* bag)
{
    calls.push_back("5(" + Name(bag) + ")");
    return addStatus;
}

void* FakeCollection::Answer(const ZuIid& iid)
{
    if (iid == IID_IUnknown || (answersCollection && iid == IID_IksSysPropertyBagCollection))
        return static_cast<IksSysPropertyBagCollection*>(this);
    return nullptr;
}

}  // namespace fake
