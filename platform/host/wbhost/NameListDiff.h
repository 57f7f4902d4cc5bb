// The change from one name list to the next, counting repeated names.
#pragma once

#include <string>
#include <vector>

namespace wbhost {

struct NameListDiff {
    std::vector<std::string> removed;  // in the order of the old list
    std::vector<std::string> added;    // in the order of the new list

    bool empty() const { return removed.empty() && added.empty(); }
};

NameListDiff DiffNames(const std::vector<std::string>& before,
                       const std::vector<std::string>& after);

}  // namespace wbhost
