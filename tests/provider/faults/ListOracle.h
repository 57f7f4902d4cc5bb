// The lists an inventory gives: the one the naming rules give for it, and
// those they give for every inventory that one failed read can make the
// plug-in see in its place: the items cut short (an enumeration that ended
// early), one item fewer (one that answered no property bag), one property
// fewer (a presence query that failed, or a read that succeeded without a
// value). The rules are the test's own reference (NamingReference), not the
// plug-in, so a plug-in wrong on a variant is not taken as the truth.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace horlotest {

typedef std::vector<std::string> NameList;

class ListOracle {
public:
    // Items with every text list spread into single text properties, so that
    // each id can be taken away on its own.
    static nlohmann::json Spread(const nlohmann::json& items);
    // The inventories one failed read can make the plug-in see instead of
    // the items (which should be spread).
    static std::vector<nlohmann::json> Variants(const nlohmann::json& items);
    // What the plug-in lists for the items, from a first refresh; throws
    // std::runtime_error when it answers otherwise than it must.
    static NameList ListFor(const nlohmann::json& items);

    // Allows the reference's lists of the items and of their variants.
    void Allow(const nlohmann::json& items);
    // The lists allowed, and the empty list a new cache starts with.
    const std::set<NameList>& Lists() const { return lists_; }

private:
    std::set<NameList> lists_{NameList{}};
};

}  // namespace horlotest
