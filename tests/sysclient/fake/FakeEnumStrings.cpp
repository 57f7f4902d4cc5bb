/*
 * Plays back rounds through Next, making a new string for each round that has a text; once they
 * are used up, a call writes neither output.
 */
#include "tests/sysclient/fake/FakeEnumStrings.h"

#include "tests/sysclient/fake/FakeBStr.h"
#include "tests/sysclient/fake/Render.h"

namespace fake {

int32_t FakeEnumStrings::Next(uint32_t count, CzuBStr* text, uint32_t* fetched)
{
    calls.push_back("Next(" + std::to_string(count) + "," + Out(text) + "," + Out(fetched) + ")");
    if (next_ == rounds.size()) return zusys::kFalse;
    const StringRound& round = rounds[next_++];
    // A round without text leaves *text as the caller set it and reports 0 fetched.
    if (round.text) *text = MakeBStr(*round.text);
    *fetched = round.text ? 1 : 0;
    return round.status;
}

void* FakeEnumStrings::Answer(const ZuIid& iid)
{
    if (iid == IID_IUnknown || iid == IID_IksSysEnumStringList)
        return static_cast<IksSysEnumStringList*>(this);
    return nullptr;
}

}  // namespace fake
