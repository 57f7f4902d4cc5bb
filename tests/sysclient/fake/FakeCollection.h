// A property-bag collection. Records "5(bag)" per added bag; answers the
// collection interface unless told not to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

class FakeCollection final : public FakeCom<IksSysPropertyBagCollection> {
public:
    explicit FakeCollection(std::string name)
        : FakeCom(std::move(name))
    {
    }

    bool answersCollection = true;
    int32_t addStatus = zusys::kOk;
    std::vector<std::string> calls;

    int32_t AddBag(IksSysPropertyBag* bag) override;

    FAKE_UNUSED_SLOT(Reserved3)
    FAKE_UNUSED_SLOT(Reserved4)

protected:
    void* Answer(const ZuIid& iid) override;
};

}  // namespace fake
