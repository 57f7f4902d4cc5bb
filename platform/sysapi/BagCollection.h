// A property-bag collection: method 5 adds one bag and keeps a reference to
// it until the collection is destroyed. Any thread; calls are serialised.
#pragma once

#include <mutex>
#include <vector>

#include "platform/sysapi/ComObject.h"

namespace zusim {

class BagCollection final : public ComObject<BagCollection, IksSysPropertyBagCollection,
                                             ZUSIM_IF_COLLECTION, ZUSIM_KIND_COLLECTION> {
public:
    BagCollection() noexcept = default;
    ~BagCollection() = default;

    void* Answer(const ZuIid& iid) noexcept;
    int32_t Reserved3() override { return zusys::kNotImplemented; }
    int32_t Reserved4() override { return zusys::kNotImplemented; }
    int32_t AddBag(IksSysPropertyBag* bag) override;

private:
    std::mutex mutex_;
    std::vector<platform::ComRef<IksSysPropertyBag>> bags_;
};

}  // namespace zusim
