// Writes name lists to wbhost's output, flushed at once so that a reader of
// a pipe sees each change as it happens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace wbhost {

class NameListPrinter {
public:
    NameListPrinter(std::ostream& out, bool json)
        : out_(out),
          json_(json)
    {
    }

    // One name per line, or one JSON array of strings.
    void PrintList(const std::vector<std::string>& names);
    // "- name" and "+ name" lines, or the new list as one JSON array; nothing
    // when the lists hold the same names.
    void PrintChanges(const std::vector<std::string>& before,
                      const std::vector<std::string>& after);

private:
    std::ostream& out_;
    bool json_;
};

}  // namespace wbhost
