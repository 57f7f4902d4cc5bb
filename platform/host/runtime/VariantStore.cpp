/*
 * Keeps each variant in a map under its own address, so a pointer of unknown origin can be looked
 * up without being read through. A pointer from Create stays valid while the map grows, until
 * Destroy or Clear frees the variant.
 */
#include "platform/host/runtime/VariantStore.h"

#include <algorithm>
#include <utility>

void HostVariantRec::Set(wbhost::VariantAttribute attribute)
{
    const auto it =
        std::find_if(attributes.begin(), attributes.end(),
                     [&](const wbhost::VariantAttribute& a) { return a.name == attribute.name; });
    if (it == attributes.end()) {
        attributes.push_back(std::move(attribute));
        return;
    }
    *it = std::move(attribute);
}

namespace wbhost {

HostVariantRec* VariantStore::Create()
{
    auto variant = std::make_unique<HostVariantRec>();
    // Read before the move below, which leaves the local pointer empty.
    HostVariantRec* raw = variant.get();
    variants_.emplace(raw, std::move(variant));
    return raw;
}

bool VariantStore::Owns(const HostVariantRec* variant) const
{
    return variants_.count(variant) != 0;
}

void VariantStore::Destroy(HostVariantRec* variant)
{
    variants_.erase(variant);
}

std::size_t VariantStore::Count() const
{
    return variants_.size();
}

void VariantStore::Clear()
{
    variants_.clear();
}

}  // namespace wbhost
