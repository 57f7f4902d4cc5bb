// An item without a property bag: it answers IUnknown only, or, with
// answersBagWithNull, answers the bag interface with status 0 and no object.
#pragma once

#include <string>
#include <utility>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

class FakePlainItem final : public FakeCom<IUnknown> {
public:
    explicit FakePlainItem(std::string name, bool answersBagWithNull = false)
        : FakeCom(std::move(name)),
          answersBagWithNull_(answersBagWithNull)
    {
    }

    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        if (answersBagWithNull_ && *iid == IID_IksSysPropertyBag) {
            *out = nullptr;
            return zusys::kOk;
        }
        return FakeCom::QueryInterface(iid, out);
    }

protected:
    void* Answer(const ZuIid& iid) override
    {
        return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
    }

private:
    bool answersBagWithNull_;
};

}  // namespace fake
