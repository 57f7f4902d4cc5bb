// Which items become resource names and under which name: one table of item
// property sets and the names the host receives for them. Every text, code
// and flag the rules compare stands beside the values next to it that must
// not pass.
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Inventory.h"
#include "PluginHarness.h"

namespace horlotest {
namespace {

using nlohmann::json;
typedef std::vector<std::string> Names;

const char* const kLocal = "horlo://localhost/system";
const json kLinux = Platform("ZU-Linux x64");

json Labelled(const std::vector<std::string>& labels, int32_t count)
{
    json merged = Labels(labels);
    merged.update(LabelCount(count));
    return merged;
}

struct NamingCase {
    std::string what;
    std::vector<json> items;
    Names names;
};

// The model codes the plug-in must list: devices under their own name,
// systems on a platform that leaves it to the code.
const uint32_t kDeviceCodes[] = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                 0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
const uint32_t kSystemCodes[] = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};

std::string Hex(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

// An item that only its code keeps from being listed both as a device and
// as a networked system.
json CodedItem(uint32_t code)
{
    return Item(Hex(code), {Eligible(), ProductCode(code), OwnName("dev-" + Hex(code)),
                            NetworkSystem("sys-" + Hex(code)), Platform("Other")});
}

// The code lists its one name; one off either way, or with a bit above 16
// set, it lists none.
NamingCase CodeCase(const char* table, uint32_t code, const std::string& name)
{
    return {std::string(table) + " code " + Hex(code),
            {CodedItem(code - 1), CodedItem(code), CodedItem(code + 1), CodedItem(code + 0x10000)},
            {name}};
}

// A compared text, the item that carries a given text in its place, and the
// names for the text itself and for any other.
struct TextRule {
    const char* text;
    std::function<json(const std::string&)> item;
    Names whenEqual;
    Names otherwise;
};

std::string OtherCase(std::string text)
{
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::islower(u) != 0 ? std::toupper(u) : std::tolower(u));
    }
    return text;
}

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

// The text, and its neighbours: longer, shorter, inside another, in another
// case.
void AddTextCases(const TextRule& rule, std::vector<NamingCase>& cases)
{
    const std::string text = rule.text;
    cases.push_back({Quoted(text), {rule.item(text)}, rule.whenEqual});
    for (const std::string& other :
         {text + "x", text.substr(0, text.size() - 1), " " + text + " ", OtherCase(text)}) {
        std::string what = Quoted(other);
        what += " is not ";
        what += Quoted(text);
        cases.push_back({what, {rule.item(other)}, rule.otherwise});
    }
}

// Host texts of a networked system and the names they give: bracketed when
// they hold a colon and neither start with '[' nor end with ']'.
const struct {
    const char* host;
    const char* name;
} kHosts[] = {
    {"10.0.0.7", "horlo://10.0.0.7/system"},
    {"Lab-PC.example", "horlo://Lab-PC.example/system"},
    {"fe80::1", "horlo://[fe80::1]/system"},
    {"2001:db8:1:2:3:4:5:6", "horlo://[2001:db8:1:2:3:4:5:6]/system"},
    {"h:8080", "horlo://[h:8080]/system"},
    {"a[b:c", "horlo://[a[b:c]/system"},
    {"a]:b", "horlo://[a]:b]/system"},
    {"[fe80::1]", "horlo://[fe80::1]/system"},
    {"::1]", "horlo://::1]/system"},
    {"[::1", "horlo://[::1/system"},
    {"", "horlo:///system"},
};

// The cases, followed by a case for every host text, every listed code and
// every compared text with their neighbours.
std::vector<NamingCase> WithHostsCodesAndTexts(std::vector<NamingCase> cases)
{
    for (const auto& h : kHosts) {
        cases.push_back({std::string("host ") + h.host,
                         {Item("s", {Eligible(), NetworkSystem(h.host), kLinux})},
                         {h.name}});
    }
    for (const uint32_t code : kDeviceCodes)
        cases.push_back(CodeCase("device", code, "dev-" + Hex(code)));
    for (const uint32_t code : kSystemCodes)
        cases.push_back(CodeCase("system", code, "horlo://sys-" + Hex(code) + "/system"));
    const TextRule rules[] = {
        {"PXI",
         [](const std::string& t) {
             return Item("s", {Eligible(), LocalSystem(), kLinux, Chassis(t)});
         },
         {},
         {kLocal}},
        {"ZU-Linux x64",
         [](const std::string& t) {
             return Item("s", {Eligible(), LocalSystem(), Platform(t)});
         },
         {kLocal},
         {}},
        {"Linux-ARMv7-A",
         [](const std::string& t) {
             return Item("s", {Eligible(), LocalSystem(), Platform(t)});
         },
         {kLocal},
         {}},
        {"zusyscfg",
         [](const std::string& t) {
             return Item("s", {Eligible(), Labels({t}), Kind("system"), kLinux});
         },
         {kLocal},
         {}},
        {"system",
         [](const std::string& t) {
             return Item("s", {Eligible(), Labels({"zusyscfg"}), Kind(t), kLinux});
         },
         {kLocal},
         {}},
        {"network",
         [](const std::string& t) {
             return Item("s", {Eligible(), Labelled({t}, 1), Host("h"), kLinux});
         },
         {"horlo://h/system"},
         {}},
    };
    for (const TextRule& rule : rules) AddTextCases(rule, cases);
    return cases;
}

const std::vector<NamingCase>& Cases()
{
    static const std::vector<NamingCase> cases = WithHostsCodesAndTexts({
        {"no items", {}, {}},
        // Eligibility gates everything.
        {"eligibility absent",
         {Item("d", {ProductCode(0x7005), OwnName("Dev"), LocalSystem(), kLinux})},
         {}},
        {"eligibility 0", {Item("d", {Eligible(0), ProductCode(0x7005), OwnName("Dev")})}, {}},
        {"eligibility 2", {Item("d", {Eligible(2), LocalSystem(), kLinux})}, {}},
        {"eligibility 0x10001: 1 in its low bits only",
         {Item("d",
               {Eligible(0x10001), ProductCode(0x7005), OwnName("Dev"), LocalSystem(), kLinux})},
         {}},
        // Devices under their own name.
        {"device with empty name", {Item("d", {Eligible(), ProductCode(0x7005), OwnName("")})}, {}},
        {"device without name", {Item("d", {Eligible(), ProductCode(0x7005)})}, {}},
        {"device that is also a listed system",
         {Item("d", {Eligible(), ProductCode(0x7005), OwnName("Dev"), LocalSystem(), kLinux})},
         {"Dev", kLocal}},
        {"nameless device still a system",
         {Item("d", {Eligible(), ProductCode(0x7005), LocalSystem(), kLinux})},
         {kLocal}},
        // Which systems are listed.
        {"no platform, system code",
         {Item("s", {Eligible(), LocalSystem(), ProductCode(0x7053)})},
         {kLocal}},
        {"no platform, no code", {Item("s", {Eligible(), LocalSystem()})}, {}},
        {"PXI with system code",
         {Item("s", {Eligible(), LocalSystem(), ProductCode(0x7053), Chassis("PXI")})},
         {}},
        // The local system.
        {"zusyscfg only at index 1",
         {Item("s", {Eligible(), Labelled({"x", "zusyscfg"}, 2), Kind("system"), kLinux})},
         {}},
        {"local and networked: local only",
         {Item("s", {Eligible(), Labelled({"zusyscfg", "network"}, 2), Kind("system"),
                     Host("10.0.0.7"), kLinux})},
         {kLocal}},
        // Networked systems; their host texts are in kHosts.
        {"absent host",
         {Item("s", {Eligible(), Labelled({"network"}, 1), kLinux})},
         {"horlo:///system"}},
        {"network at a later index",
         {Item("s", {Eligible(), Labelled({"a", "b", "network"}, 3), Host("h"), kLinux})},
         {"horlo://h/system"}},
        {"network beyond the count",
         {Item("s", {Eligible(), Labelled({"a", "network"}, 1), Host("h"), kLinux})},
         {}},
        {"negative count",
         {Item("s", {Eligible(), Labelled({"network"}, -1), Host("h"), kLinux})},
         {}},
        {"no count", {Item("s", {Eligible(), Labels({"network"}), Host("h"), kLinux})}, {}},
        {"listed system neither local nor networked",
         {Item("s", {Eligible(), Labelled({"other"}, 1), Host("h"), kLinux})},
         {}},
        {"networked but not listed",
         {Item("s", {Eligible(), NetworkSystem("h"), Platform("Other")})},
         {}},
        // Several items: sorted, each name once.
        {"two items, one name",
         {Item("a", {Eligible(), LocalSystem(), kLinux}),
          Item("b", {Eligible(), LocalSystem(), kLinux})},
         {kLocal}},
        {"mixed list, byte-wise order",
         {Item("n", {Eligible(), NetworkSystem("b-host"), kLinux}),
          Item("l", {Eligible(), LocalSystem(), kLinux}),
          Item("d", {Eligible(), ProductCode(0x79F0), OwnName("Timing-3")}),
          Item("x", {Eligible(0), LocalSystem(), kLinux}),
          Item("e", {Eligible(), ProductCode(0x7905), OwnName("horlo")})},
         {"Timing-3", "horlo", "horlo://b-host/system", kLocal}},
    });
    return cases;
}

class NamingRulesTest : public PluginTest {};

TEST_F(NamingRulesTest, ItemsAndTheNamesTheyAreListedUnder)
{
    for (const NamingCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        LoadItems(c.items);
        SetUrl(1, "horlo://localhost");
        EXPECT_EQ(c.names, ListAfterRefresh(1));
        Release(1);
    }
}

}  // namespace
}  // namespace horlotest
