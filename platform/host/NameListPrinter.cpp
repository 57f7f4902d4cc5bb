/*
 * Writes a whole list or the difference between two, as plain lines or JSON.
 */
#include "platform/host/NameListPrinter.h"

#include <nlohmann/json.hpp>

#include "platform/host/NameListDiff.h"

namespace wbhost {

void NameListPrinter::PrintList(const std::vector<std::string>& names)
{
    if (json_) {
        // dump() throws on a name that is not valid UTF-8, before any of the array is written.
        out_ << nlohmann::json(names).dump() << '\n';
    } else {
        for (const std::string& name : names) out_ << name << '\n';
    }
    out_.flush();
}

void NameListPrinter::PrintChanges(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after)
{
    const NameListDiff diff = DiffNames(before, after);
    // Comes before the JSON branch, so that an unchanged list prints nothing in either form.
    if (diff.empty()) return;
    if (json_) {
        PrintList(after);
        return;
    }
    for (const std::string& name : diff.removed) out_ << "- " << name << '\n';
    for (const std::string& name : diff.added) out_ << "+ " << name << '\n';
    out_.flush();
}

}  // namespace wbhost
