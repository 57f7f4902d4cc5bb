/*
 * Computes the names an inventory gives by reading each item's properties through Bag and applying
 * the rules in AddNamesOf. Bag turns an absent property into 0 or an empty text and throws
 * ReadFails for a read that fails. ReferenceNames catches that and gives up the whole inventory,
 * names already gathered included. Since a failing property matters only when it is read, the
 * order of the tests and their short circuits are part of the result.
 */
#include "NamingReference.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

namespace horlotest {
namespace {

const uint32_t kDeviceCodes[] = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                 0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
const uint32_t kSystemCodes[] = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};
constexpr uint32_t kLastLabelIndex = 4094;

// A read that fails: the refresh installs nothing.
struct ReadFails {};

// Takes hexadecimal strings as well as JSON numbers. A negative number wraps to 32 bits, so -1
// becomes 0xFFFFFFFF, and the caller's cast to int32_t brings -1 back.
uint32_t Number(const nlohmann::json& value)
{
    if (value.is_string())
        return static_cast<uint32_t>(std::stoul(value.get<std::string>(), nullptr, 16));
    return static_cast<uint32_t>(value.get<int64_t>());
}

template <size_t N>
bool InTable(const uint32_t (&table)[N], uint32_t code)
{
    return std::find(std::begin(table), std::end(table), code) != std::end(table);
}

// One item's property bag as the rules read it.
class Bag {
public:
    explicit Bag(const nlohmann::json& item)
        : properties_(item.value("properties", nlohmann::json::object()))
    {
    }

    int32_t Int32(uint32_t id) const
    {
        return static_cast<int32_t>(Number(Typed(id, "int32").value_or(0)));
    }
    uint32_t UInt32(uint32_t id) const { return Number(Typed(id, "uint32").value_or(0)); }
    std::string Text(uint32_t id) const
    {
        const std::optional<nlohmann::json> text = Typed(id, "text");
        return text ? text->get<std::string>() : "";
    }
    // Presence is tested before the limit: an absent label beyond index 4094 is just empty, while
    // a present one at 4095 fails the refresh.
    std::string Label(uint32_t index) const
    {
        if (Find(kLabelBase + index) == nullptr) return "";
        if (index > kLastLabelIndex) throw ReadFails();
        return Text(kLabelBase + index);
    }

    static constexpr uint32_t kLabelBase = 0x101E000;

private:
    // The value a present property delivers, or none (absent, or a text
    // read with a positive status); throws ReadFails for a failed read.
    std::optional<nlohmann::json> Typed(uint32_t id, const char* type) const
    {
        const nlohmann::json* value = Find(id);
        if (value == nullptr) return std::nullopt;
        // An entry holding nothing but a status has no type to compare, so it must be told apart
        // before the type test, which would otherwise throw.
        const bool statusOnly = value->size() == 1 && value->contains("status");
        if (!statusOnly && !value->contains(type)) throw ReadFails();
        const int32_t status =
            value->contains("status") ? static_cast<int32_t>(Number(value->at("status"))) : 0;
        if (status < 0) throw ReadFails();
        // With status 1 an int32 is still delivered, but a text counts as absent.
        if (statusOnly || (status > 0 && std::string(type) == "text")) return std::nullopt;
        return value->at(type);
    }

    // The property at id, a text list's entry as a text of its own.
    const nlohmann::json* Find(uint32_t id) const
    {
        // A list at 0x101E000 with three entries answers ids up to 0x101E002. Testing id < first
        // beforehand keeps the unsigned subtraction from wrapping.
        for (const auto& property : properties_.items()) {
            const uint32_t first = Number(property.key());
            const nlohmann::json& value = property.value();
            if (first == id && !value.contains("text_list")) return &value;
            if (!value.contains("text_list") || id < first ||
                id - first >= value["text_list"].size())
                continue;
            // The next list entry found overwrites entry_, so a returned pointer is good only
            // until the next Find; Typed copies the value out before that.
            entry_ = {{"text", value["text_list"][id - first]}};
            return &entry_;
        }
        return nullptr;
    }

    nlohmann::json properties_;
    mutable nlohmann::json entry_;
};

// "::1" becomes "[::1]". An empty host returns at the colon test, before front() and back(), which
// need a character.
std::string Bracketed(const std::string& host)
{
    if (host.find(':') == std::string::npos || host.front() == '[' || host.back() == ']')
        return host;
    return "[" + host + "]";
}

// The platform is read before the PXI test, so a failing platform read fails the refresh even for
// a PXI item. The product code is read only when the platform has not decided.
bool ListedSystem(const Bag& bag)
{
    const std::string platform = bag.Text(0x104E000);
    if (bag.Text(0x103C000) == "PXI") return false;
    if (platform == "ZU-Linux x64" || platform == "Linux-ARMv7-A") return true;
    return InTable(kSystemCodes, bag.UInt32(0x1005000));
}

// Reads labels 0 to count - 1 and stops at the first match, so a failing label after "network"
// does no harm. A count of zero or less reads none.
bool NetworkSystem(const Bag& bag)
{
    for (int32_t i = 0; i < bag.Int32(0x101C000); ++i)
        if (bag.Label(static_cast<uint32_t>(i)) == "network") return true;
    return false;
}

void AddNamesOf(const nlohmann::json& item, std::set<std::string>& names)
{
    if (!item.value("property_bag", true)) return;
    const Bag bag(item);
    if (bag.Int32(0x1024000) != 1) return;
    // The device and system tests do not exclude each other: a listed device code on platform
    // "Linux-ARMv7-A" can give both its own name and a system name.
    if (InTable(kDeviceCodes, bag.UInt32(0x1005000))) {
        const std::string own = bag.Text(0x101F000);
        if (!own.empty()) names.insert(own);
    }
    if (!ListedSystem(bag)) return;
    // The local test comes first, so a local system that also has a "network" label is listed
    // once, as localhost. The host is read only for a network system.
    if (bag.Label(0) == "zusyscfg" && bag.Text(0x101D000) == "system")
        names.insert("horlo://localhost/system");
    else if (NetworkSystem(bag))
        names.insert("horlo://" + Bracketed(bag.Text(0x1025000)) + "/system");
}

}  // namespace

std::optional<std::vector<std::string>> ReferenceNames(const nlohmann::json& items)
{
    std::set<std::string> names;
    try {
        for (const nlohmann::json& item : items) AddNamesOf(item, names);
    } catch (const ReadFails&) {
        return std::nullopt;
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace horlotest
