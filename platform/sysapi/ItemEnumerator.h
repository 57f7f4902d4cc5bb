// The items of one search, handed out one new item object per delivery.
// Next(count, items, fetched) fills up to count slots and answers 0 when it
// filled all of them, 1 when the items ran out first (fetched, when given,
// says how many). Any thread; calls are serialised.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/sysapi/ComObject.h"
#include "platform/sysapi/Inventory.h"

namespace zusim {

class ItemEnumerator final
    : public ComObject<ItemEnumerator, IksSysEnumItem, ZUSIM_IF_ITEM_ENUMERATOR,
                       ZUSIM_KIND_ITEM_ENUMERATOR> {
public:
    explicit ItemEnumerator(ItemList items) noexcept
        : items_(std::move(items))
    {
    }
    ~ItemEnumerator() = default;

    void* Answer(const ZuIid& iid) noexcept;
    int32_t Next(uint32_t count, IUnknown** items, uint32_t* fetched) override;

private:
    std::mutex mutex_;
    ItemList items_;
    std::size_t next_ = 0;
};

}  // namespace zusim
