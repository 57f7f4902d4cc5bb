// Fuzzes the stand-in library's inventory reader, the one input a user
// writes by hand.
//
// 1. The text goes through ParseInventory, which either gives an inventory
//    or throws one TextError (nothing else): a one-line message and a
//    position inside the text.
// 2. A small reader of the documented format, written here on top of a
//    plain JSON parse, must come to the same verdict and, for an accepted
//    text, to the same items, properties, delays and default target.
// 3. The same text loaded through the control interface over a known
//    inventory answers the same verdict; a refusal writes
//    "line L, column C: <message>" and the known inventory still answers
//    searches. Only the known inventory, which has no delays, is ever
//    searched or read, so a fuzzed delay never sleeps.
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzCheck.h"
#include "platform/sysapi/InventoryParser.h"
#include "platform/sysapi/SimControl.h"
#include "sysclient/framework/FrameworkHandle.h"
#include "zu/core/Utf8ToWide.h"

namespace {

using json = nlohmann::json;
using zusim::PropertyValue;
using Properties = std::map<uint32_t, PropertyValue>;
using Statuses = std::map<uint32_t, int32_t>;
using Framework = sysclient::FrameworkHandle<sysclient::PropertyBagHandle>;

// ---- The documented format, read independently ------------------------------

struct ModelItem {
    std::wstring name;
    // True unless the item says otherwise, because the "property_bag" member may be left out.
    bool hasPropertyBag = true;
    Properties properties;
    Statuses statuses;
    // The item's own delay or, without one, the file-wide delay.
    uint32_t readMs = 0;
};

struct ModelTarget {
    std::vector<ModelItem> items;
    uint32_t searchMs = 0;
};

// The verdict's positive half: what an accepted text means, in a form that CheckSameInventory can
// compare with the parser's inventory.
struct Model {
    std::map<std::wstring, ModelTarget> targets;
    std::optional<std::wstring> defaultTarget;
    uint32_t frameworkOpenMs = 0;
};

// Thrown by Require at the first broken rule and turned into an empty result by ReadDocumented. It
// carries no reason or position, since only the verdict is compared.
struct Refused {};

void Require(bool condition)
{
    if (!condition) throw Refused{};
}

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide;
    zu::core::Utf8ToWide(utf8.data(), utf8.size(), wide);
    return wide;
}

bool OnlyMembers(const json& object, const std::set<std::string>& allowed)
{
    const auto members = object.items();
    // An empty object passes; members that must be present are required separately by the callers.
    return std::all_of(members.begin(), members.end(),
                       [&](const auto& member) { return allowed.count(member.key()) != 0; });
}

void CheckOptionalDescription(const json& object)
{
    // The order matters: on a const json, operator[] with an absent key is undefined behaviour, so
    // contains has to answer first. The other readers here do the same.
    Require(!object.contains("description") || object["description"].is_string());
}

uint32_t Delay(const json& object, const char* key, uint32_t absent)
{
    if (!object.contains(key)) return absent;
    const json& value = object[key];
    // The unsigned test refuses negative numbers and also 5.0, which is parsed as a floating-point
    // value. The upper bound, itself allowed, makes the narrowing below lossless.
    Require(value.is_number_unsigned() && value.get<uint64_t>() <= 600000);
    return static_cast<uint32_t>(value.get<uint64_t>());
}

uint32_t HexId(const std::string& text)
{
    // Three to ten characters means the prefix and one to eight digits, so the value fits 32 bits
    // and stoul cannot run out of range. "0x1F" gives 31.
    Require(text.size() >= 3 && text.size() <= 10 && text[0] == '0' &&
            (text[1] == 'x' || text[1] == 'X'));
    // Needed because stoul is more lenient than the format: it takes a sign, leading blanks or a
    // second "0x", and stops silently at the first stray character.
    Require(text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos);
    return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
}

bool Int32(const json& content)
{
    // Non-negative literals are stored as unsigned and must be compared as such. Read as int64_t,
    // 18446744073709551615 would turn into -1 and pass the range test.
    return content.is_number_integer() &&
           (content.is_number_unsigned() ? content.get<uint64_t>() <= 2147483647u
                                         : content.get<int64_t>() >= -2147483648LL &&
                                               content.get<int64_t>() <= 2147483647LL);
}

int32_t ReadStatus(const json& content)
{
    if (content.is_string()) {
        // A string gives the bit pattern, not a magnitude: "0x80000001" becomes -2147483647. A
        // plain JSON number has to lie in the signed range instead.
        const uint32_t bits = HexId(content.get<std::string>());
        Require(bits != 0);
        return static_cast<int32_t>(bits);
    }
    Require(Int32(content) && content.get<int64_t>() != 0);
    return static_cast<int32_t>(content.get<int64_t>());
}

void Put(ModelItem& item, uint32_t id, std::optional<PropertyValue> value,
         std::optional<int32_t> status)
{
    // JSON member names can differ and still mean one id, such as "0x1" and "0x01", and a
    // text_list can run into an id given elsewhere. Both maps are searched before either is
    // filled, so one call may store a value and a status together.
    Require(item.properties.count(id) == 0 && item.statuses.count(id) == 0);
    if (value) item.properties.emplace(id, std::move(*value));
    if (status) item.statuses.emplace(id, *status);
}

std::optional<PropertyValue> ReadTyped(const std::string& kind, const json& content)
{
    if (kind == "int32") {
        Require(Int32(content));
        return static_cast<int32_t>(content.get<int64_t>());
    }
    if (kind == "uint32") {
        // Ids and codes may be written as hex text or as a number; both forms end in the same
        // 32-bit value.
        if (content.is_string()) return HexId(content.get<std::string>());
        Require(content.is_number_unsigned() && content.get<uint64_t>() <= 0xFFFFFFFFu);
        return static_cast<uint32_t>(content.get<uint64_t>());
    }
    // Any kind not handled above must be "text", so an unknown member name is refused here.
    Require(kind == "text" && content.is_string());
    return Wide(content.get<std::string>());
}

void ReadValue(uint32_t id, const json& value, ModelItem& into)
{
    Require(value.is_object() && !value.empty());
    std::optional<int32_t> status;
    if (value.contains("status")) status = ReadStatus(value["status"]);
    // A value holds one typed member, a status, or both. Without a status a second member is
    // refused, whatever its name.
    Require(value.size() <= (status ? 2u : 1u));
    if (value.size() == 1 && status) return Put(into, id, std::nullopt, status);
    // Members are iterated in key order, so "int32" comes before "status" but "text" and "uint32"
    // come after it. Stepping over a leading status cannot reach the end, because an object with
    // nothing but a status has already returned.
    auto typed = value.items().begin();
    if (typed.key() == "status") ++typed;
    const std::string kind = typed.key();
    const json& content = typed.value();
    if (kind != "text_list") return Put(into, id, ReadTyped(kind, content), status);
    // A list spreads over several ids, and a status beside it is refused.
    Require(!status && content.is_array());
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The sum is taken in 64 bits so that it cannot wrap: a second element at id 0xFFFFFFFF
        // gives 0x100000000 and is refused.
        Require(content[i].is_string() && id + uint64_t{i} <= 0xFFFFFFFFu);
        // Element i is stored under id + i: two texts at 0x101E000 fill 0x101E000 and 0x101E001.
        // An empty list stores nothing.
        Put(into, id + static_cast<uint32_t>(i), Wide(content[i].get<std::string>()), std::nullopt);
    }
}

ModelItem ReadItem(const json& item, uint32_t fileReadMs)
{
    Require(item.is_object() && OnlyMembers(item, {"name", "property_bag", "properties",
                                                   "property_read_ms", "description"}));
    CheckOptionalDescription(item);
    Require(item.contains("name") && item["name"].is_string() &&
            !item["name"].get<std::string>().empty());
    ModelItem read;
    read.name = Wide(item["name"].get<std::string>());
    if (item.contains("property_bag")) {
        Require(item["property_bag"].is_boolean());
        read.hasPropertyBag = item["property_bag"].get<bool>();
    }
    if (item.contains("properties")) {
        // An item without a bag may not have this member at all, not even as an empty object. The
        // test works because property_bag was read first.
        Require(read.hasPropertyBag && item["properties"].is_object());
        for (const auto& property : item["properties"].items())
            ReadValue(HexId(property.key()), property.value(), read);
    }
    Require(read.hasPropertyBag || !item.contains("property_read_ms"));
    // An item without a bag still takes over the file-wide delay, and SameItems compares it for
    // such items too.
    read.readMs = Delay(item, "property_read_ms", fileReadMs);
    return read;
}

// An array of items, or an object of the items and the search's delay.
ModelTarget ReadTarget(const json& target, uint32_t fileReadMs)
{
    ModelTarget read;
    // Points at the array in either form, so that the checks below serve both. The pointer refers
    // into the caller's json and copies nothing.
    const json* items = &target;
    if (target.is_object()) {
        Require(OnlyMembers(target, {"items", "search_ms"}) && target.contains("items"));
        read.searchMs = Delay(target, "search_ms", 0);
        items = &target["items"];
    }
    Require(items->is_array());
    std::set<std::wstring> names;
    for (const json& item : *items) {
        read.items.push_back(ReadItem(item, fileReadMs));
        // insert reports false for a name already seen. The set belongs to this call, so two
        // targets may hold items of the same name.
        Require(names.insert(read.items.back().name).second);
    }
    return read;
}

Model ReadModel(const json& root)
{
    Require(root.is_object() && OnlyMembers(root, {"targets", "default_target", "description",
                                                   "framework_open_ms", "property_read_ms"}));
    CheckOptionalDescription(root);
    Require(root.contains("targets") && root["targets"].is_object());
    Model model;
    model.frameworkOpenMs = Delay(root, "framework_open_ms", 0);
    // Has to be known before the targets are read, since it is handed down to each item that sets
    // no delay.
    const uint32_t fileReadMs = Delay(root, "property_read_ms", 0);
    for (const auto& target : root["targets"].items())
        model.targets[Wide(target.key())] = ReadTarget(target.value(), fileReadMs);
    if (root.contains("default_target")) {
        Require(root["default_target"].is_string());
        model.defaultTarget = Wide(root["default_target"].get<std::string>());
        // Can only be checked once all targets are in the map. CheckSameInventory relies on it
        // when it looks up the default with at.
        Require(model.targets.count(*model.defaultTarget) != 0);
    }
    return model;
}

// Plain JSON with no member given twice in one object, read as the format says.
std::optional<Model> ReadDocumented(std::string_view text)
{
    // One set of member names for each object still open, innermost last. The parser itself would
    // quietly keep a single value for a repeated member, so repetition must be noticed while
    // parsing.
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    const auto watch = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) open.emplace_back();
        if (event == json::parse_event_t::object_end) open.pop_back();
        // Only the innermost object counts: {"a": {"x": 1}, "x": 2} is fine, {"a": 1, "a": 2} is
        // not. The key arrives decoded, so an escaped spelling of the same name is a repetition
        // too.
        if (event == json::parse_event_t::key)
            repeated = repeated || !open.back().insert(parsed.get<std::string>()).second;
        // Returning false would drop the element from the result.
        return true;
    };
    // The last argument turns parse exceptions off; a syntax error then shows as a discarded
    // value.
    const json root = json::parse(text.begin(), text.end(), watch, false);
    if (root.is_discarded() || repeated) return std::nullopt;
    try {
        return ReadModel(root);
    } catch (const Refused&) {
        return std::nullopt;
    }
}

// ---- Checks -------------------------------------------------------------------

bool SameItems(const zusim::ItemList& items, const std::vector<ModelItem>& expected)
{
    // Must come first, as the loop indexes both lists by the same i. The comparison is by
    // position, so a different order of items is a mismatch.
    if (items.size() != expected.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const zusim::Item& item = *items[i];
        if (item.name != expected[i].name || item.hasPropertyBag != expected[i].hasPropertyBag ||
            item.properties != expected[i].properties ||
            item.readStatuses != expected[i].statuses || item.propertyReadMs != expected[i].readMs)
            return false;
    }
    return true;
}

void CheckSameInventory(const zusim::Inventory& inventory, const Model& model)
{
    FUZZ_CHECK(inventory.FrameworkOpenMs() == model.frameworkOpenMs);
    for (const auto& [url, target] : model.targets) {
        FUZZ_CHECK(SameItems(inventory.ItemsFor(url), target.items));
        FUZZ_CHECK(inventory.SearchMsFor(url) == target.searchMs);
    }
    // The control character keeps ordinary URLs from matching, but a text can still spell this
    // name with a JSON escape. In that case the fallback cannot be probed with it and the check
    // ends.
    const std::wstring unlisted = L"\x1F unlisted target";
    if (model.targets.count(unlisted) != 0) return;
    const ModelTarget none;
    // Both operands are const lvalues, so the reference binds to the target itself without a copy.
    // With no default target, an unlisted URL must give no items and a search delay of 0.
    const ModelTarget& fallback =
        model.defaultTarget ? model.targets.at(*model.defaultTarget) : none;
    FUZZ_CHECK(SameItems(inventory.ItemsFor(unlisted), fallback.items));
    FUZZ_CHECK(inventory.SearchMsFor(unlisted) == fallback.searchMs);
}

void CheckPosition(std::string_view text, zusim::TextPosition at)
{
    FUZZ_CHECK(at.line >= 1 && at.column >= 1);
    std::size_t lineStart = 0;
    for (std::size_t line = 1; line < at.line; ++line) {
        lineStart = text.find('\n', lineStart);
        FUZZ_CHECK(lineStart != std::string_view::npos);
        ++lineStart;
    }
    const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    FUZZ_CHECK(at.column <= lineEnd - lineStart + 1);
}

// The message goes on one line of a terminal after the file and position:
// UTF-8 without control characters.
void CheckMessage(const std::string& message)
{
    FUZZ_CHECK(!message.empty());
    std::wstring wide;
    zu::core::Utf8ToWide(message.data(), message.size(), wide);
    // Besides the codes below 0x20, newline included, this refuses 0x7F to 0x9F, which are DEL and
    // the C1 controls.
    for (wchar_t unit : wide) FUZZ_CHECK(unit >= 0x20 && (unit < 0x7F || unit > 0x9F));
}

// ---- Through the library ----------------------------------------------------

constexpr const char* kKnownInventory = R"({
  "default_target": "horlo://known/system",
  "targets": {"horlo://known/system": [
    {"name": "a", "properties": {"0x1": {"int32": 7}}},
    {"name": "b", "property_bag": false},
    {"name": "c"}
  ]}
})";

Framework& SearchingFramework()
{
    // Built at the first call and reused for every later input. LLVMFuzzerInitialize loads the
    // known inventory before that call.
    static const boost::shared_ptr<Framework> framework = boost::make_shared<Framework>(true, true);
    return *framework;
}

void LoadKnownInventory()
{
    FUZZ_CHECK(zusim_LoadInventoryJson(kKnownInventory, nullptr, 0) == 0);
}

void CheckKnownInventoryAnswers()
{
    // This URL is not listed in the known inventory, so the answer also shows that default_target
    // is followed.
    const std::vector<sysclient::PropertyBagHandle> items =
        SearchingFramework().FindHardware("horlo://any/system");
    FUZZ_CHECK(items.size() == 2);  // the item without a bag is skipped
    FUZZ_CHECK(items[0].GetProperty<int32_t>(0x1) == 7);
}

void LoadThroughLibrary(std::string_view text, const std::optional<zusim::TextError>& refusal)
{
    if (text.find('\0') != std::string_view::npos) return;  // a C string cannot carry it
    // A string_view has no terminator, so the C interface needs this copy.
    const std::string terminated(text);
    char error[4096];
    const int result = zusim_LoadInventoryJson(terminated.c_str(), error, sizeof error);
    if (!refusal) {
        FUZZ_CHECK(result == 0);
        // The accepted text has replaced the loaded inventory. Without this reload, a later
        // refused input would search fuzzed data, with its delays, in CheckKnownInventoryAnswers.
        LoadKnownInventory();
        return;
    }
    FUZZ_CHECK(result == -1);
    const std::string expected = "line " + std::to_string(refusal->Position().line) + ", column " +
                                 std::to_string(refusal->Position().column) + ": " +
                                 refusal->what();
    // A message longer than the buffer arrives cut, so at most 4095 characters of the expected
    // text take part. compare stops at the end of a shorter one, which must then match in full.
    FUZZ_CHECK(expected.compare(0, sizeof error - 1, error) == 0);
    CheckKnownInventoryAnswers();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every input starts with the known inventory loaded. This establishes it before the first
    // one, and LoadThroughLibrary keeps it so afterwards.
    LoadKnownInventory();
    CheckKnownInventoryAnswers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Read before the parser runs, so its verdict is ready in both branches below.
    const std::optional<Model> documented = ReadDocumented(text);
    std::optional<zusim::TextError> refusal;
    try {
        // Only TextError is caught, so any other exception leaves this function and ends the run
        // as a finding. A failed check inside the try aborts and does not throw, so the handler
        // cannot hide it.
        const zusim::Inventory inventory = zusim::ParseInventory(text);
        FUZZ_CHECK(documented.has_value());
        CheckSameInventory(inventory, *documented);
    } catch (const zusim::TextError& error) {
        FUZZ_CHECK(!documented.has_value());
        CheckPosition(text, error.Position());
        CheckMessage(error.what());
        // Copied because the caught object ends with the handler, while LoadThroughLibrary still
        // needs its message and position.
        refusal = error;
    }
    LoadThroughLibrary(text, refusal);
    return 0;
}
