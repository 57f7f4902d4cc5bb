#include "platform/host/wbhost/NameListDiff.h"

#include <map>

namespace wbhost {

NameListDiff DiffNames(const std::vector<std::string>& before,
                       const std::vector<std::string>& after)
{
    // How many of each name of the old list the new one has not matched yet.
    std::map<std::string, std::size_t> unmatched;
    for (const std::string& name : before) ++unmatched[name];
    NameListDiff diff;
    for (const std::string& name : after) {
        const auto it = unmatched.find(name);
        if (it == unmatched.end() || it->second == 0) {
            diff.added.push_back(name);
            continue;
        }
        --it->second;
    }
    for (const std::string& name : before) {
        std::size_t& left = unmatched[name];
        if (left == 0) continue;
        --left;
        diff.removed.push_back(name);
    }
    return diff;
}

}  // namespace wbhost
