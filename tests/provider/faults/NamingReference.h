// The names an inventory's items give, worked out from the documented naming
// rules alone, without the plug-in: which items count, which product codes
// list a device under its own name or a system on another platform, the
// PXI, platform, local and networked tests in their order, and the two name
// forms. Reads are taken as the stand-in library answers them: an absent
// property is 0 or empty, a property of another type or with a failure
// status fails the read, a positive status delivers the value (a text none).
// Only the reads the rules make are taken, so a failing property that no
// rule reaches fails nothing.
//
// The code tables are written out here rather than taken from the plug-in,
// so that a table changed there is a disagreement, not a new truth.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace horlotest {

// The sorted names the items give (items in the stand-in's JSON form, text
// lists spread or not), or nothing when a read the rules make fails, so that
// the refresh installs no list.
std::optional<std::vector<std::string>> ReferenceNames(const nlohmann::json& items);

}  // namespace horlotest
