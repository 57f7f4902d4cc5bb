/*
 * Resolves a target to its items and delay, and compares two inventories item by item. ItemsFor
 * and SearchMsFor share TargetFor, so both follow the same fallback, and ChangedSince applies it
 * to each inventory separately: a target that lost its own entry is compared against the default
 * target's items.
 */
#include "platform/sysapi/Inventory.h"

#include <set>
#include <utility>

namespace zusim {

namespace {

std::map<std::wstring, const Item*> ByName(const ItemList& items)
{
    std::map<std::wstring, const Item*> byName;
    // The map borrows the items, so it must not outlive the list; emplace keeps the first of two
    // equal names.
    for (const auto& item : items) byName.emplace(item->name, item.get());
    return byName;
}

}  // namespace

bool operator==(const Item& a, const Item& b)
{
    return a.name == b.name && a.hasPropertyBag == b.hasPropertyBag &&
           a.properties == b.properties && a.readStatuses == b.readStatuses;
}

Inventory::Inventory(std::map<std::wstring, Target> targets,
                     std::optional<std::wstring> defaultTarget, uint32_t frameworkOpenMs)
    : targets_(std::move(targets)),
      defaultTarget_(std::move(defaultTarget)),
      frameworkOpenMs_(frameworkOpenMs)
{
}

const Target* Inventory::TargetFor(const std::wstring& target) const
{
    auto listed = targets_.find(target);
    if (listed != targets_.end()) return &listed->second;
    if (!defaultTarget_) return nullptr;
    auto fallback = targets_.find(*defaultTarget_);
    return fallback != targets_.end() ? &fallback->second : nullptr;
}

const ItemList& Inventory::ItemsFor(const std::wstring& target) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const ItemList kNone;
    const Target* found = TargetFor(target);
    return found != nullptr ? found->items : kNone;
}

uint32_t Inventory::SearchMsFor(const std::wstring& target) const
{
    const Target* found = TargetFor(target);
    return found != nullptr ? found->searchMs : 0;
}

std::vector<std::wstring> Inventory::ChangedSince(const Inventory& before,
                                                  const std::wstring& target) const
{
    const auto now = ByName(ItemsFor(target));
    const auto then = ByName(before.ItemsFor(target));
    std::set<std::wstring> changed;
    // With A and B before, and a changed B and a new C now, this loop adds B and C, and the next
    // adds A.
    for (const auto& [name, item] : now) {
        auto old = then.find(name);
        if (old == then.end() || !(*old->second == *item)) changed.insert(name);
    }
    for (const auto& old : then)
        if (now.count(old.first) == 0) changed.insert(old.first);
    return {changed.begin(), changed.end()};
}

}  // namespace zusim
