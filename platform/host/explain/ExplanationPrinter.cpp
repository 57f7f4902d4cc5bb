/*
 * Writes a finished TargetExplanation to a stream, as text or as JSON, without judging anything
 * itself. Both forms go through the items in search order and show the reads, the rule decisions
 * and the resulting names, then the whole list with its two trailing entries. When the refresh was
 * abandoned, the text form stops after the reason, while the JSON form keeps all its keys. The two
 * forms have separate helpers, so a new field in the records has to be added to both.
 */
#include "platform/host/explain/ExplanationPrinter.h"

#include <string>

#include <nlohmann/json.hpp>

#include "platform/host/base/HexText.h"

namespace wbhost {
namespace {

using nlohmann::json;

// The two entries that follow the names in every array the plug-in hands out.
const char* const kTrailingText[] = {"g=0xFFFFFFFF id=0xFFFFFFFF f=0x30000", "id=0x3 f=0x30000"};

std::string ReadLine(const PropertyReadRecord& read)
{
    switch (read.outcome) {
    case PropertyReadRecord::Outcome::kAbsent:
        return "absent (status " + Hex(static_cast<uint32_t>(read.status)) + ")";
    case PropertyReadRecord::Outcome::kFailed:
        return "read failed with status " + Hex(static_cast<uint32_t>(read.status));
    case PropertyReadRecord::Outcome::kValue:
        break;
    }
    if (read.isText) return QuotedText(read.text);
    // The cast shows the 32-bit pattern of the number: -1 prints as "-1 (0xFFFFFFFF)".
    return std::to_string(read.number) + " (" + Hex(static_cast<uint32_t>(read.number)) + ")";
}

void PrintItem(std::ostream& out, const ItemExplanation& item)
{
    out << "item " << item.index;
    if (!item.name.empty()) out << ' ' << QuotedText(item.name);
    out << '\n';
    // An item after the failure has no reads, rules or reason, so nothing follows this line.
    if (!item.judged) {
        out << "  not judged: the refresh was abandoned before it\n";
        return;
    }
    for (const PropertyReadRecord& read : item.reads)
        out << "  read " << Hex(read.id) << ": " << ReadLine(read) << '\n';
    for (const RuleRecord& decided : item.rules)
        out << "  rule " << RuleName(decided.rule) << ": " << (decided.holds ? "yes" : "no")
            << '\n';
    for (const std::string& name : item.names) out << "  listed as " << QuotedText(name) << '\n';
    // The reason is printed as it is: quoting it again would escape the texts that already came
    // through QuotedText.
    if (item.names.empty()) out << "  not listed: " << item.reason << '\n';
}

json ReadJson(const PropertyReadRecord& read)
{
    // A list of key and value pairs makes a JSON object, so the double braces matter.
    json entry = {{"id", Hex(read.id)}};
    switch (read.outcome) {
    case PropertyReadRecord::Outcome::kAbsent:
        entry["outcome"] = "absent";
        entry["status"] = Hex(static_cast<uint32_t>(read.status));
        return entry;
    case PropertyReadRecord::Outcome::kFailed:
        entry["outcome"] = "failed";
        entry["status"] = Hex(static_cast<uint32_t>(read.status));
        return entry;
    case PropertyReadRecord::Outcome::kValue:
        break;
    }
    entry["outcome"] = "value";
    if (read.isText) {
        // Stored raw, since dump escapes it later; QuotedText here would escape it twice.
        entry["value"] = read.text;
    } else {
        entry["value"] = read.number;
    }
    return entry;
}

json ItemJson(const ItemExplanation& item)
{
    json entry = {{"index", item.index}, {"judged", item.judged}};
    if (!item.name.empty()) entry["name"] = item.name;
    // Made as an array explicitly, so that an item without reads gives [] and not null.
    json reads = json::array();
    for (const PropertyReadRecord& read : item.reads) reads.push_back(ReadJson(read));
    json rules = json::array();
    for (const RuleRecord& decided : item.rules)
        rules.push_back({{"rule", RuleName(decided.rule)}, {"holds", decided.holds}});
    entry["reads"] = std::move(reads);
    entry["rules"] = std::move(rules);
    entry["names"] = item.names;
    // An item that was not judged has "judged": false and no "reason" key.
    if (item.names.empty() && item.judged) entry["reason"] = item.reason;
    return entry;
}

}  // namespace

void PrintExplanation(std::ostream& out, const TargetExplanation& explained)
{
    // The plural follows the count: "1 item", but "0 items" and "2 items".
    out << explained.target << ": " << explained.items.size() << " item"
        << (explained.items.size() == 1 ? "" : "s") << " with a property bag\n";
    for (const ItemExplanation& item : explained.items) PrintItem(out, item);
    out << '\n';
    if (!explained.abandoned.empty()) {
        out << "Not listed: " << explained.abandoned
            << " (none on a first refresh: the host gets an empty list).\n";
        // No list and no trailing entries follow, because the refresh delivered none.
        return;
    }
    out << "The plug-in hands out, in this order:\n";
    for (const std::string& name : explained.list) out << "  " << QuotedText(name) << '\n';
    for (const char* trailing : kTrailingText) out << "  (trailing entry) " << trailing << '\n';
}

void PrintExplanationJson(std::ostream& out, const TargetExplanation& explained)
{
    json items = json::array();
    for (const ItemExplanation& item : explained.items) items.push_back(ItemJson(item));
    json document = {{"target", explained.target}, {"items", std::move(items)}};
    // The key is present in either case, with null meaning that the refresh went through, so a
    // reader can test one field.
    document["abandoned"] = explained.abandoned.empty() ? json(nullptr) : json(explained.abandoned);
    document["list"] = explained.list;
    // The same two entries as kTrailingText, as objects; a change to one has to be made in the
    // other.
    document["trailing"] = {{{"g", "0xFFFFFFFF"}, {"id", "0xFFFFFFFF"}, {"f", "0x30000"}},
                            {{"id", "0x3"}, {"f", "0x30000"}}};
    // Indents by two spaces. With replace, bytes that are not UTF-8 become U+FFFD, where the
    // default handler would throw.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace wbhost
