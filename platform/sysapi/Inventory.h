// What the library knows: targets (URLs) with their items, and each item's
// typed properties by numeric identifier; and how long its calls take, in
// milliseconds: the framework's opening, each target's search, each item's
// property reads. An inventory is immutable once made; the library swaps
// whole inventories, and objects handed out keep the items they were made
// from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zusim {

using PropertyValue = std::variant<int32_t, uint32_t, std::wstring>;

struct Item {
    std::wstring name;  // unique within its target
    bool hasPropertyBag = true;
    std::map<uint32_t, PropertyValue> properties;
    // The non-zero status that every typed read of a property answers, as a
    // recording of a real system keeps it. An id here is present; without a
    // value in properties its reads deliver nothing.
    std::map<uint32_t, int32_t> readStatuses;
    // How long each property-bag read takes; not part of what the item is
    // (operator== ignores it), so a change of it alone notifies nothing.
    uint32_t propertyReadMs = 0;
};

bool operator==(const Item& a, const Item& b);

using ItemList = std::vector<std::shared_ptr<const Item>>;

// The longest delay the format accepts: ten minutes.
constexpr uint32_t kMaxDelayMs = 600000;

struct Target {
    ItemList items;
    uint32_t searchMs = 0;  // how long a search takes before it answers
};

class Inventory {
public:
    Inventory() = default;
    // defaultTarget, when given, must be one of targets.
    Inventory(std::map<std::wstring, Target> targets, std::optional<std::wstring> defaultTarget,
              uint32_t frameworkOpenMs);

    // The items of target; for a target not listed, the items of the default
    // target, or none without one.
    const ItemList& ItemsFor(const std::wstring& target) const;
    // How long a search of target takes, by the same rule (0 for none).
    uint32_t SearchMsFor(const std::wstring& target) const;
    uint32_t FrameworkOpenMs() const noexcept { return frameworkOpenMs_; }
    bool Lists(const std::wstring& target) const { return targets_.count(target) != 0; }
    bool Empty() const noexcept { return targets_.empty(); }
    const std::optional<std::wstring>& DefaultTarget() const noexcept { return defaultTarget_; }

    // Names of the items of target that were added, removed or changed since
    // before, sorted; empty when nothing changed.
    std::vector<std::wstring> ChangedSince(const Inventory& before,
                                           const std::wstring& target) const;

private:
    const Target* TargetFor(const std::wstring& target) const;

    std::map<std::wstring, Target> targets_;
    std::optional<std::wstring> defaultTarget_;
    uint32_t frameworkOpenMs_ = 0;
};

}  // namespace zusim
