/*
 * Lays the recorded items out as indented JSON by joining strings; nlohmann::json only quotes and
 * escapes text. InventoryJson writes the outer object and nests the target, its items and their
 * properties through the helpers. Properties go out by ascending id, and texts at consecutive ids
 * are folded into one text_list, which puts a run of labels on a single line. The helpers return
 * their text without a trailing comma, so the caller adds separators and a last element needs no
 * special case.
 */
#include "platform/host/record/InventoryWriter.h"

#include <cstdint>
#include <iterator>
#include <set>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/host/base/HexText.h"
#include "platform/sysapi/WideText.h"

namespace wbhost {
namespace {

// The text of id when it has one and reads without a status.
const std::wstring* PlainText(const zusim::Item& item, uint32_t id)
{
    // A text with a status must not join a list, because a text_list entry has no room for the
    // status.
    if (item.readStatuses.count(id) != 0) return nullptr;
    auto value = item.properties.find(id);
    return value != item.properties.end() ? std::get_if<std::wstring>(&value->second) : nullptr;
}

// The plain texts at id, id + 1, ... up to the first id without one.
std::vector<std::string> TextRun(const zusim::Item& item, uint32_t id)
{
    std::vector<std::string> run;
    for (uint32_t next = id; const std::wstring* text = PlainText(item, next); ++next) {
        run.push_back(zusim::WideToUtf8(*text));
        // Leaves before ++next wraps to 0 and the run goes on at unrelated ids.
        if (next == UINT32_MAX) break;
    }
    return run;
}

// A JSON string of UTF-8 text.
std::string Quoted(const std::string& text)
{
    return nlohmann::json(text).dump();
}

std::string Member(const std::string& key, const std::string& value)
{
    return Quoted(key) + ": " + value;
}

std::string ValueText(const zusim::PropertyValue& value)
{
    if (const auto* number = std::get_if<int32_t>(&value))
        return Member("int32", std::to_string(*number));
    if (const auto* code = std::get_if<uint32_t>(&value))
        return Member("uint32", Quoted(Hex(*code)));
    // The last alternative: std::get throws if the value holds anything but text here.
    return Member("text", Quoted(zusim::WideToUtf8(std::get<std::wstring>(value))));
}

std::string PropertyText(const zusim::Item& item, uint32_t id)
{
    std::string members;
    auto value = item.properties.find(id);
    if (value != item.properties.end()) members = ValueText(value->second);
    auto status = item.readStatuses.find(id);
    // A failed read has this member alone; a positive status that came with a value follows the
    // value after a comma.
    if (status != item.readStatuses.end())
        members += (members.empty() ? "" : ", ") +
                   Member("status", Quoted(Hex(static_cast<uint32_t>(status->second))));
    return "{" + members + "}";
}

std::string ListText(const std::vector<std::string>& run)
{
    std::string list;
    for (const std::string& text : run) list += (list.empty() ? "" : ", ") + Quoted(text);
    return "{" + Member("text_list", "[" + list + "]") + "}";
}

// One property per line.
std::string PropertiesText(const zusim::Item& item, const std::string& indent)
{
    // The union of both maps, since an id whose read failed is in readStatuses only. The set also
    // sorts the ids and drops duplicates, which the skip below relies on.
    std::set<uint32_t> ids;
    for (const auto& property : item.properties) ids.insert(property.first);
    for (const auto& status : item.readStatuses) ids.insert(status.first);
    std::string lines;
    for (auto id = ids.begin(); id != ids.end();) {
        const std::vector<std::string> run = TextRun(item, *id);
        // A single text keeps the ordinary form, as does an id that starts no run.
        const bool list = run.size() > 1;
        lines += (lines.empty() ? "" : ",\n") + indent +
                 Member(Hex(*id), list ? ListText(run) : PropertyText(item, *id));
        // A run's ids are consecutive and all in the set, so its size is the number of entries to
        // skip: with texts at 10, 11 and 12 and a number at 13, the loop steps by 3 and goes on at
        // 13.
        std::advance(id, list ? static_cast<std::ptrdiff_t>(run.size()) : 1);
    }
    return lines;
}

std::string ItemText(const zusim::Item& item)
{
    const std::string name = Member("name", Quoted(zusim::WideToUtf8(item.name)));
    if (!item.hasPropertyBag)
        return "      {" + name + ", " + Member("property_bag", "false") + "}";
    // With a bag but nothing read, the name stands alone; only the bagless form above says
    // property_bag false.
    if (item.properties.empty() && item.readStatuses.empty()) return "      {" + name + "}";
    return "      {\n        " + name + ",\n        \"properties\": {\n" +
           PropertiesText(item, "          ") + "\n        }\n      }";
}

std::string Milliseconds(const char* key, uint32_t value)
{
    return Member(key, std::to_string(value));
}

// The search time on the target's line, so that the items keep their indent.
std::string TargetText(const std::string& target, const std::vector<zusim::Item>& items,
                       uint32_t searchMs)
{
    std::string list;
    for (const zusim::Item& item : items) list += (list.empty() ? "" : ",\n") + ItemText(item);
    // An empty list closes on the same line as [], without the line breaks.
    return Quoted(target) + ": {" + Milliseconds("search_ms", searchMs) + ", \"items\": [" +
           (list.empty() ? "" : "\n" + list + "\n    ") + "]}";
}

}  // namespace

std::string InventoryJson(const std::string& target, const std::vector<zusim::Item>& items,
                          const RecordedTimes& times)
{
    // The target is both default_target and the one key under targets, so the default names an
    // entry that exists even when no item was found.
    return "{\n  " + Member("description", Quoted("recorded with wbhost --record from " + target)) +
           ",\n  " + Milliseconds("framework_open_ms", times.frameworkOpenMs) + ",\n  " +
           Milliseconds("property_read_ms", times.propertyReadMs) + ",\n  " +
           Member("default_target", Quoted(target)) + ",\n  \"targets\": {\n    " +
           TargetText(target, items, times.searchMs) + "\n  }\n}\n";
}

}  // namespace wbhost
