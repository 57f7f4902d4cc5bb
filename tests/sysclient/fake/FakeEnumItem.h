// An item enumerator that plays a list of rounds: each Next(1) returns the
// round's status and hands out its item (if any) with one reference. After
// the last round Next returns 1. Records "Next(count,out,out)" per call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

struct ItemRound {
    int32_t status;
    IUnknown* item;
};

class FakeEnumItem final : public FakeCom<IksSysEnumItem> {
public:
    explicit FakeEnumItem(std::string name, std::vector<ItemRound> rounds = {})
        : FakeCom(std::move(name)),
          rounds(std::move(rounds))
    {
    }

    std::vector<ItemRound> rounds;
    std::vector<std::string> calls;

    int32_t Next(uint32_t count, IUnknown** item, uint32_t* fetched) override;

protected:
    void* Answer(const ZuIid& iid) override;

private:
    std::size_t next_ = 0;
};

}  // namespace fake
