/*
 * Turns JSON text into an Inventory, or throws TextError at the first broken rule it meets.
 * LocatedJson parses the text and remembers where values start; InventoryReader then walks the
 * tree from the root through targets and items down to single properties. A JSON pointer travels
 * down with the value being read, so that a failure at any depth can be turned back into a line
 * and column. The root's property delay is handed down the same way, as the default for items.
 * Properties end up in two maps of their Item, values and read statuses, both filled by Define,
 * which refuses an id given twice.
 */
#include "platform/sysapi/InventoryParser.h"

#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "platform/sysapi/WideText.h"

namespace zusim {

namespace {

using json = nlohmann::json;
using Pointer = json::json_pointer;

std::string Hex(uint32_t value)
{
    char text[16];
    // The longest result, "0xFFFFFFFF", takes 11 characters with its terminator, so it fits the
    // buffer.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Reads "0x" and one to eight hex digits of either case. After a false return, value may hold the
// digits before the bad one, so callers must not use it then.
bool ParseHex(const std::string& text, uint32_t& value)
{
    // The upper limit of 10 characters leaves at most eight digits of four bits each, so the
    // shifts below cannot push a set bit out of the 32.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        // "0x7005" goes through 0x7, 0x70 and 0x700 to 0x7005, which is 28677.
        value = (value << 4) | digit;
    }
    return true;
}

// Walks one parsed document. Its only state is a reference to the source, so a reader must not
// outlive the LocatedJson it was made from.
class InventoryReader {
public:
    explicit InventoryReader(const LocatedJson& source)
        : source_(source)
    {
    }

    Inventory Read() const
    {
        const json& root = source_.Root();
        const Pointer at;
        if (!root.is_object()) Fail(at, "the inventory must be a JSON object");
        // Refusing unknown members makes a misspelt optional one an error; otherwise its default
        // would apply unnoticed.
        ExpectMembers(
            root, at,
            {"targets", "default_target", "description", "framework_open_ms", "property_read_ms"});
        // The const operator[] of the JSON library must not be given a key that is absent, so
        // presence is settled before root["targets"] is read below.
        if (!root.contains("targets")) Fail(at, "missing member \"targets\"");
        CheckDescription(root, at);
        const uint32_t frameworkOpenMs = OptionalDelay(root, at, "framework_open_ms", 0);
        const uint32_t propertyReadMs = OptionalDelay(root, at, "property_read_ms", 0);
        // The delay read above must be known by now, because items without one of their own take
        // it over while they are read.
        std::map<std::wstring, Target> targets =
            ReadTargets(root["targets"], at / "targets", propertyReadMs);
        // Runs after the targets are read, since the default must be one of their names.
        std::optional<std::wstring> defaultTarget = ReadDefaultTarget(root, at, targets);
        return Inventory(std::move(targets), std::move(defaultTarget), frameworkOpenMs);
    }

private:
    // Turns the pointer into a position only now, when there is an error to report. The pointer
    // must name a value that exists in the text, because PositionOf answers the start of the text
    // for one it cannot follow; a missing member is therefore reported at the object that lacks
    // it.
    [[noreturn]] void Fail(const Pointer& at, const std::string& what) const
    {
        throw TextError(source_.PositionOf(at), what);
    }

    // Checks names only; whether a member is required and what type it has is left to the caller.
    void ExpectMembers(const json& object, const Pointer& at,
                       std::initializer_list<const char*> allowed) const
    {
        for (const auto& member : object.items()) {
            bool known = false;
            for (const char* name : allowed) known = known || member.key() == name;
            if (known) continue;
            std::string list;
            for (const char* name : allowed) list += (list.empty() ? "" : ", ") + std::string(name);
            Fail(at / member.key(),
                 "unknown member \"" + member.key() + "\"; expected one of: " + list);
        }
    }

    void CheckDescription(const json& object, const Pointer& at) const
    {
        if (object.contains("description") && !object["description"].is_string())
            Fail(at / "description", "\"description\" must be a string");
    }

    // The delay under key, or fallback when object has none.
    uint32_t OptionalDelay(const json& object, const Pointer& at, const char* key,
                           uint32_t fallback) const
    {
        if (!object.contains(key)) return fallback;
        const json& value = object[key];
        // The parser stores non-negative integers as unsigned, so this test alone refuses -5, 2.5
        // and "100". Comparing at 64 bits before the cast keeps a huge number from being cut down
        // to a small, valid-looking one.
        if (value.is_number_unsigned() && value.get<uint64_t>() <= kMaxDelayMs)
            return static_cast<uint32_t>(value.get<uint64_t>());
        Fail(at / key, "\"" + std::string(key) +
                           "\" must be a whole number of milliseconds from 0 to " +
                           std::to_string(kMaxDelayMs));
    }

    std::wstring Wide(const std::string& text, const Pointer& at) const
    {
        std::wstring wide;
        if (!Utf8ToWide(text, wide)) Fail(at, "text is not valid UTF-8");
        return wide;
    }

    std::map<std::wstring, Target> ReadTargets(const json& targets, const Pointer& at,
                                               uint32_t propertyReadMs) const
    {
        if (!targets.is_object())
            Fail(at, "\"targets\" must be an object mapping target URLs to lists of items");
        std::map<std::wstring, Target> read;
        for (const auto& target : targets.items()) {
            const Pointer here = at / target.key();
            // The parser side has already refused duplicate members, so the same target name
            // cannot come up twice here.
            read.emplace(Wide(target.key(), here),
                         ReadTarget(target.value(), here, propertyReadMs));
        }
        return read;
    }

    // The items alone, or an object with them and the search's delay.
    Target ReadTarget(const json& value, const Pointer& at, uint32_t propertyReadMs) const
    {
        Target target;
        // The short form has no place for a search delay, so searchMs keeps the value a new Target
        // starts with.
        if (value.is_array()) {
            target.items = ReadItems(value, at, propertyReadMs);
            return target;
        }
        const char* const shape =
            "a target must be an array of items or an object with \"items\" and \"search_ms\"";
        if (!value.is_object()) Fail(at, shape);
        ExpectMembers(value, at, {"items", "search_ms"});
        if (!value.contains("items")) Fail(at, shape);
        target.searchMs = OptionalDelay(value, at, "search_ms", 0);
        target.items = ReadItems(value["items"], at / "items", propertyReadMs);
        return target;
    }

    std::optional<std::wstring> ReadDefaultTarget(
        const json& root, const Pointer& at, const std::map<std::wstring, Target>& targets) const
    {
        if (!root.contains("default_target")) return std::nullopt;
        const Pointer here = at / "default_target";
        const json& value = root["default_target"];
        if (!value.is_string()) Fail(here, "\"default_target\" must be a string");
        std::wstring target = Wide(value.get<std::string>(), here);
        // Both sides went through the same conversion to wide text, and the match is exact,
        // including case.
        if (targets.count(target) == 0)
            Fail(here, "\"default_target\" names no target of \"targets\"");
        return target;
    }

    ItemList ReadItems(const json& items, const Pointer& at, uint32_t propertyReadMs) const
    {
        if (!items.is_array()) Fail(at, "the items of a target must be an array");
        ItemList read;
        // Made anew for each target, so two targets may each have an item of the same name.
        std::set<std::wstring> names;
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto item = ReadItem(items[i], at / i, propertyReadMs);
            // For the names a, b, a the insert fails at index 2, and the error points at that
            // second use. Reading items[i]["name"] for the message is fine because ReadItem has
            // already made sure that it is a string.
            if (!names.insert(item->name).second)
                Fail(at / i / "name", "the item name \"" + items[i]["name"].get<std::string>() +
                                          "\" is used twice in this target");
            read.push_back(std::move(item));
        }
        return read;
    }

    // Fills a mutable Item and returns it as a pointer to const, so that holders of the list can
    // share it without changing it.
    std::shared_ptr<const Item> ReadItem(const json& value, const Pointer& at,
                                         uint32_t propertyReadMs) const
    {
        if (!value.is_object()) Fail(at, "an item must be an object");
        ExpectMembers(value, at,
                      {"name", "property_bag", "properties", "property_read_ms", "description"});
        CheckDescription(value, at);
        auto item = std::make_shared<Item>();
        // The order of the tests matters: the member must exist before it is looked up, and must
        // be a string before get<std::string>, which throws the library's own exception for other
        // types.
        if (!value.contains("name") || !value["name"].is_string() ||
            value["name"].get<std::string>().empty())
            Fail(value.contains("name") ? at / "name" : at,
                 "an item needs a non-empty \"name\" string");
        item->name = Wide(value["name"].get<std::string>(), at / "name");
        // Has to be settled before "properties" and "property_read_ms" are looked at, since both
        // are refused for an item without a bag.
        if (value.contains("property_bag")) {
            if (!value["property_bag"].is_boolean())
                Fail(at / "property_bag", "\"property_bag\" must be true or false");
            item->hasPropertyBag = value["property_bag"].get<bool>();
        }
        if (value.contains("properties")) {
            if (!item->hasPropertyBag)
                Fail(at / "properties", "an item without a property bag cannot have properties");
            ReadProperties(value["properties"], at / "properties", *item);
        }
        // Only a delay written on the item itself is an error. The inventory-wide one is still
        // stored in an item without a bag.
        if (!item->hasPropertyBag && value.contains("property_read_ms"))
            Fail(at / "property_read_ms", "an item without a property bag has no reads to delay");
        item->propertyReadMs = OptionalDelay(value, at, "property_read_ms", propertyReadMs);
        return item;
    }

    void ReadProperties(const json& properties, const Pointer& at, Item& into) const
    {
        if (!properties.is_object()) Fail(at, "\"properties\" must be an object");
        for (const auto& property : properties.items()) {
            const Pointer here = at / property.key();
            // Ids are compared as numbers later on, so "0x1F" and "0x1f" are two JSON members but
            // one property, which Define then refuses.
            uint32_t id = 0;
            if (!ParseHex(property.key(), id))
                Fail(here, "property id \"" + property.key() +
                               "\" is not a hex string such as \"0x1024000\"");
            ReadProperty(id, property.value(), here, into);
        }
    }

    // One typed member, a "status" member, or both.
    void ReadProperty(uint32_t id, const json& value, const Pointer& at, Item& into) const
    {
        const bool hasStatus = value.is_object() && value.contains("status");
        // A second member is allowed only if one of the two is "status". So {"int32": 1, "status":
        // 5} passes, while {}, {"int32": 1, "text": "a"} and a status with two typed members are
        // refused.
        if (!value.is_object() || value.empty() || value.size() > (hasStatus ? 2u : 1u))
            Fail(at,
                 "a property value must be an object with one member: int32, uint32, text or "
                 "text_list, and optionally \"status\"");
        std::optional<int32_t> status;
        // Read before the loop because the typed member may come up ahead of "status", and Define
        // needs both at once.
        if (hasStatus) status = ReadStatus(value["status"], at / "status");
        for (const auto& member : value.items()) {
            if (member.key() != "status")
                ReadTyped(id, member.key(), member.value(), at, status, into);
        }
        // A status standing alone defines a property without a value: it counts as present, and
        // reads of it answer the status.
        if (value.size() == 1 && status) Define(id, std::nullopt, *status, at, into);
    }

    void ReadTyped(uint32_t id, const std::string& kind, const json& content, const Pointer& at,
                   std::optional<int32_t> status, Item& into) const
    {
        const Pointer here = at / kind;
        // The return type of the reader decides which alternative PropertyValue holds. Typed reads
        // ask for exactly that alternative, so a value given as int32 cannot be read as uint32,
        // even if it would fit.
        if (kind == "int32") return Define(id, ReadInt32(content, here), status, here, into);
        if (kind == "uint32") return Define(id, ReadUInt32(content, here), status, here, into);
        if (kind == "text")
            return Define(id, ReadText(content, here, "a text value must be a string"), status,
                          here, into);
        if (kind == "text_list") {
            if (status)
                Fail(at / "status",
                     "a text_list value cannot carry a status; give its entries as text values");
            return DefineList(id, content, here, into);
        }
        Fail(here,
             "unknown value type \"" + kind + "\"; expected int32, uint32, text or text_list");
    }

    // The one place that adds to the two maps of an item. At least one of value and status is
    // given by its callers, so a defined id is found in one map or in both.
    void Define(uint32_t id, std::optional<PropertyValue> value, std::optional<int32_t> status,
                const Pointer& at, Item& into) const
    {
        // Both maps are searched because a property with only a status is missing from the first.
        if (into.properties.count(id) != 0 || into.readStatuses.count(id) != 0)
            Fail(at, "property " + Hex(id) + " is defined twice");
        if (value) into.properties.emplace(id, std::move(*value));
        if (status) into.readStatuses.emplace(id, *status);
    }

    // Spreads the entries over consecutive ids from base on, as separate text properties. A list
    // of three at 0x10 takes 0x10, 0x11 and 0x12, and clashes with any other definition of these.
    // An empty list defines nothing.
    void DefineList(uint32_t base, const json& list, const Pointer& at, Item& into) const
    {
        if (!list.is_array()) Fail(at, "a text_list value must be an array of strings");
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Compares with the room left above base, since base + i could wrap round to a small
            // id. With base 0xFFFFFFFE the room is 1: entries 0 and 1 fit, entry 2 is refused.
            if (i > std::numeric_limits<uint32_t>::max() - base)
                Fail(at / i, "entry " + std::to_string(i) + " of the list at " + Hex(base) +
                                 " would have an id beyond 0xFFFFFFFF");
            const uint32_t id = base + static_cast<uint32_t>(i);
            Define(id, ReadText(list[i], at / i, "a text_list value must be an array of strings"),
                   std::nullopt, at / i, into);
        }
    }

    // 0 is what a read without a status answers, so it is not written.
    int32_t ReadStatus(const json& value, const Pointer& at) const
    {
        uint32_t bits = 0;
        const bool hex = value.is_string() && ParseHex(value.get<std::string>(), bits);
        // The hex form gives the bit pattern, so "0x80004005" becomes -2147467259. The same status
        // as a decimal has to be written with its sign, because 2147500037 is outside the int32
        // range. "0x0" matches neither branch and fails.
        if (hex && bits != 0) return static_cast<int32_t>(bits);
        if (!hex && FitsInt32(value) && value.get<int64_t>() != 0)
            return static_cast<int32_t>(value.get<int64_t>());
        Fail(at,
             "a status must be a non-zero integer from -2147483648 to 2147483647 or a hex string "
             "such as \"0x80004005\"");
    }

    // Unsigned values are compared as such first: 18446744073709551615 read as int64_t would
    // become -1 and seem to fit. Integers too large even for 64 bits arrive as floating point and
    // fail the first test.
    static bool FitsInt32(const json& value)
    {
        return value.is_number_integer() &&
               (value.is_number_unsigned()
                    ? value.get<uint64_t>() <=
                          static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                    : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                          value.get<int64_t>() <= std::numeric_limits<int32_t>::max());
    }

    int32_t ReadInt32(const json& value, const Pointer& at) const
    {
        if (!FitsInt32(value))
            Fail(at, "an int32 value must be an integer from -2147483648 to 2147483647");
        return static_cast<int32_t>(value.get<int64_t>());
    }

    uint32_t ReadUInt32(const json& value, const Pointer& at) const
    {
        uint32_t read = 0;
        // A string has to be hex here; "123" is refused, while the number 123 is accepted below.
        if (value.is_string() && ParseHex(value.get<std::string>(), read)) return read;
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
            return static_cast<uint32_t>(value.get<uint64_t>());
        Fail(at,
             "a uint32 value must be an integer from 0 to 4294967295 or a hex string such as "
             "\"0x7005\"");
    }

    std::wstring ReadText(const json& value, const Pointer& at, const char* expectation) const
    {
        if (!value.is_string()) Fail(at, expectation);
        return Wide(value.get<std::string>(), at);
    }

    const LocatedJson& source_;
};

}  // namespace

Inventory ParseInventory(std::string_view text)
{
    // Syntax errors, duplicate members and excessive nesting already throw here, so the reader
    // sees only well-formed JSON.
    const LocatedJson source(text);
    return InventoryReader(source).Read();
}

}  // namespace zusim
