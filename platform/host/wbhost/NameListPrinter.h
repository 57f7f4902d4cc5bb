// Writes name lists to wbhost's output, flushed at once so that a reader of
// a pipe sees each change as it happens.
//
// In the line formats a name's control characters are escaped, so that one
// name is one line and nothing in a name reaches a terminal as a command:
// C0 controls and DEL as \xHH (ESC is \x1b), the C1 controls U+0080 to
// U+009F as \u00HH, and the backslash as \\; everything else is written as it
// came. Names are the UTF-8 forms the host runtime keeps, always well-formed.
// JSON escapes what it must itself.
//
// A write that fails throws WbhostError(kOutputFailed). Single-threaded.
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
    void PrintLine(const char* prefix, const std::string& name);
    void Flush();

    std::ostream& out_;
    bool json_;
};

}  // namespace wbhost
