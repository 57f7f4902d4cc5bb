// One item as handed out by an item enumerator. An item with a property bag
// answers QueryInterface for the property-bag interface with itself; one
// without answers only IUnknown. Reads see the item as it was when the search
// was made, whatever the inventory has become since.
//
// Property-bag statuses: 4 answers 0 when the property is present, 1 when it
// is absent; 16, 17 and 20 answer 0 with the value, 0x80004003 for a null out
// pointer, 0x80004005 for an absent property and 0x80070057 for a property of
// another type; a property with a read status answers that status, after
// delivering its value if it has one. Text comes out as a new CzuBStr that
// belongs to the caller. Presence queries and typed reads first sleep for the
// item's read delay, on the calling thread.
#pragma once

#include <memory>

#include "platform/sysapi/ComObject.h"
#include "platform/sysapi/Inventory.h"

namespace zusim {

class ItemObject final
    : public ComObject<ItemObject, IksSysPropertyBag, ZUSIM_IF_ITEM, ZUSIM_KIND_ITEM> {
public:
    explicit ItemObject(std::shared_ptr<const Item> item) noexcept
        : item_(std::move(item))
    {
    }
    ~ItemObject() = default;

    void* Answer(const ZuIid& iid) noexcept;
    const std::wstring& Name() const noexcept { return item_->name; }

    int32_t Reserved3() override { return zusys::kNotImplemented; }
    int32_t HasProperty(uint32_t id) override;
    int32_t Reserved5() override { return zusys::kNotImplemented; }
    int32_t Reserved6() override { return zusys::kNotImplemented; }
    int32_t Reserved7() override { return zusys::kNotImplemented; }
    int32_t Reserved8() override { return zusys::kNotImplemented; }
    int32_t Reserved9() override { return zusys::kNotImplemented; }
    int32_t Reserved10() override { return zusys::kNotImplemented; }
    int32_t Reserved11() override { return zusys::kNotImplemented; }
    int32_t Reserved12() override { return zusys::kNotImplemented; }
    int32_t Reserved13() override { return zusys::kNotImplemented; }
    int32_t Reserved14() override { return zusys::kNotImplemented; }
    int32_t Reserved15() override { return zusys::kNotImplemented; }
    int32_t GetInt32(uint32_t id, int32_t* value) override;
    int32_t GetUInt32(uint32_t id, uint32_t* value) override;
    int32_t Reserved18() override { return zusys::kNotImplemented; }
    int32_t Reserved19() override { return zusys::kNotImplemented; }
    int32_t GetText(uint32_t id, CzuBStr* text) override;

private:
    // The status a read of id at position answers; deliver gets the value
    // when the read has one to deliver. Only deliver may throw.
    template <class T, class Deliver>
    int32_t Read(uint32_t position, uint32_t id, Deliver&& deliver) const;

    std::shared_ptr<const Item> item_;
};

}  // namespace zusim
