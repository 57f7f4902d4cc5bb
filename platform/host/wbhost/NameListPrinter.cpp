/*
 * Formats name lists as plain lines, as marked changes or as JSON, and checks the stream after
 * each line and each flush. Line output passes through the escaping function, while JSON goes from
 * the library straight to the stream. A JSON change is printed as the whole new list, through the
 * same path as a first list.
 */
#include "platform/host/wbhost/NameListPrinter.h"

#include <nlohmann/json.hpp>

#include "platform/host/wbhost/NameListDiff.h"
#include "platform/host/wbhost/StandardOutput.h"

namespace wbhost {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// 0xC2 and a byte from 0x80 to 0x9F: U+0080 to U+009F, the code point being that byte.
bool IsC1Control(const std::string& name, std::size_t pos)
{
    // The length test keeps the read of the second byte inside the name.
    if (static_cast<unsigned char>(name[pos]) != 0xC2 || pos + 1 >= name.size()) return false;
    const auto second = static_cast<unsigned char>(name[pos + 1]);
    return second >= 0x80 && second <= 0x9F;
}

void AppendHex(std::string& text, const char* prefix, unsigned char value)
{
    text.append(prefix).push_back(kHexDigits[value >> 4]);
    text.push_back(kHexDigits[value & 0xF]);
}

std::string Escaped(const std::string& name)
{
    std::string text;
    text.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendHex(text, "\\x", byte);
        } else if (byte == '\\') {
            // Doubled so that a name holding the four characters \x1b differs from one holding a
            // real ESC.
            text.append("\\\\");
        } else if (IsC1Control(name, pos)) {
            AppendHex(text, "\\u00", static_cast<unsigned char>(name[++pos]));
        } else {
            text.push_back(name[pos]);
        }
    }
    return text;
}

}  // namespace

void NameListPrinter::PrintList(const std::vector<std::string>& names)
{
    if (json_) {
        // Without an indent, dump gives a single line; it throws on ill-formed UTF-8, so the names
        // must be well-formed here.
        out_ << nlohmann::json(names).dump() << '\n';
    } else {
        for (const std::string& name : names) PrintLine("", name);
    }
    Flush();
}

void NameListPrinter::PrintChanges(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after)
{
    const NameListDiff diff = DiffNames(before, after);
    if (diff.empty()) return;
    if (json_) {
        PrintList(after);
        return;
    }
    for (const std::string& name : diff.removed) PrintLine("- ", name);
    for (const std::string& name : diff.added) PrintLine("+ ", name);
    Flush();
}

void NameListPrinter::PrintLine(const char* prefix, const std::string& name)
{
    out_ << prefix << Escaped(name) << '\n';
    // Checked per line, so a long list stops at the first write known to have failed.
    CheckWritten(out_);
}

void NameListPrinter::Flush()
{
    out_.flush();
    // Buffered text may fail only when it is flushed, which the checks per line cannot see.
    CheckWritten(out_);
}

}  // namespace wbhost
