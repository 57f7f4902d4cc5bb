/*
 * Plays back rounds through Next, moving next_ on by one per call; once they are used up, a call
 * writes neither output.
 */
#include "tests/sysclient/fake/FakeEnumItem.h"

#include "tests/sysclient/fake/Render.h"

namespace fake {

int32_t FakeEnumItem::Next(uint32_t count, IUnknown** item, uint32_t* fetched)
{
    calls.push_back("Next(" + std::to_string(count) + "," + Out(item) + "," + Out(fetched) + ")");
    if (next_ == rounds.size()) return zusys::kFalse;
    const ItemRound& round = rounds[next_++];
    // Happens for failing rounds too, so the caller may owe a release despite the status.
    HandOut(round.item, item);
    *fetched = round.item != nullptr ? 1 : 0;
    return round.status;
}

void* FakeEnumItem::Answer(const ZuIid& iid)
{
    if (iid == IID_IUnknown || iid == IID_IksSysEnumItem) return static_cast<IksSysEnumItem*>(this);
    return nullptr;
}

}  // namespace fake
