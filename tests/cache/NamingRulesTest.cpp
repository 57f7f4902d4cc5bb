// Which items become resource names and under which name: one table of item
// property sets and the names the host receives for them.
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
    const char* what;
    std::vector<json> items;
    Names names;
};

const std::vector<NamingCase>& Cases()
{
    static const std::vector<NamingCase> cases = {
        {"no items", {}, {}},
        // Eligibility gates everything.
        {"eligibility absent",
         {Item("d", {ProductCode(0x7005), OwnName("Dev"), LocalSystem(), kLinux})},
         {}},
        {"eligibility 0", {Item("d", {Eligible(0), ProductCode(0x7005), OwnName("Dev")})}, {}},
        {"eligibility 2", {Item("d", {Eligible(2), LocalSystem(), kLinux})}, {}},
        // Devices under their own name.
        {"first device code",
         {Item("d", {Eligible(), ProductCode(0x7005), OwnName("Dev")})},
         {"Dev"}},
        {"last device code",
         {Item("d", {Eligible(), ProductCode(0x7C97), OwnName("Dev")})},
         {"Dev"}},
        {"system code is no device code",
         {Item("d", {Eligible(), ProductCode(0x7053), OwnName("Dev")})},
         {}},
        {"device with empty name", {Item("d", {Eligible(), ProductCode(0x7005), OwnName("")})}, {}},
        {"device without name", {Item("d", {Eligible(), ProductCode(0x7005)})}, {}},
        {"device that is also a listed system",
         {Item("d", {Eligible(), ProductCode(0x7005), OwnName("Dev"), LocalSystem(), kLinux})},
         {"Dev", kLocal}},
        {"nameless device still a system",
         {Item("d", {Eligible(), ProductCode(0x7005), LocalSystem(), kLinux})},
         {kLocal}},
        // Which systems are listed.
        {"ZU-Linux x64", {Item("s", {Eligible(), LocalSystem(), kLinux})}, {kLocal}},
        {"Linux-ARMv7-A",
         {Item("s", {Eligible(), LocalSystem(), Platform("Linux-ARMv7-A")})},
         {kLocal}},
        {"other platform, system code",
         {Item("s", {Eligible(), LocalSystem(), Platform("Other"), ProductCode(0x7E43)})},
         {kLocal}},
        {"no platform, system code",
         {Item("s", {Eligible(), LocalSystem(), ProductCode(0x7053)})},
         {kLocal}},
        {"other platform, no listed code",
         {Item("s", {Eligible(), LocalSystem(), Platform("Other"), ProductCode(0x7054)})},
         {}},
        {"no platform, no code", {Item("s", {Eligible(), LocalSystem()})}, {}},
        {"PXI on ZU-Linux x64",
         {Item("s", {Eligible(), LocalSystem(), kLinux, Chassis("PXI")})},
         {}},
        {"PXI with system code",
         {Item("s", {Eligible(), LocalSystem(), ProductCode(0x7053), Chassis("PXI")})},
         {}},
        {"pxi is not PXI",
         {Item("s", {Eligible(), LocalSystem(), kLinux, Chassis("pxi")})},
         {kLocal}},
        {"zu-linux x64 is not ZU-Linux x64",
         {Item("s", {Eligible(), LocalSystem(), Platform("zu-linux x64")})},
         {}},
        // The local system.
        {"ZUSYSCFG is not zusyscfg",
         {Item("s", {Eligible(), Labels({"ZUSYSCFG"}), Kind("system"), kLinux})},
         {}},
        {"System is not system",
         {Item("s", {Eligible(), Labels({"zusyscfg"}), Kind("System"), kLinux})},
         {}},
        {"zusyscfg only at index 1",
         {Item("s", {Eligible(), Labelled({"x", "zusyscfg"}, 2), Kind("system"), kLinux})},
         {}},
        {"local and networked: local only",
         {Item("s", {Eligible(), Labelled({"zusyscfg", "network"}, 2), Kind("system"),
                     Host("10.0.0.7"), kLinux})},
         {kLocal}},
        // Networked systems and their host text.
        {"IPv4 host",
         {Item("s", {Eligible(), NetworkSystem("10.0.0.7"), kLinux})},
         {"horlo://10.0.0.7/system"}},
        {"host name",
         {Item("s", {Eligible(), NetworkSystem("Lab-PC.example"), kLinux})},
         {"horlo://Lab-PC.example/system"}},
        {"IPv6 host is bracketed",
         {Item("s", {Eligible(), NetworkSystem("fe80::1"), kLinux})},
         {"horlo://[fe80::1]/system"}},
        {"bracketed IPv6 host",
         {Item("s", {Eligible(), NetworkSystem("[fe80::1]"), kLinux})},
         {"horlo://[fe80::1]/system"}},
        {"colon host ending in ]",
         {Item("s", {Eligible(), NetworkSystem("::1]"), kLinux})},
         {"horlo://::1]/system"}},
        {"colon host starting with [",
         {Item("s", {Eligible(), NetworkSystem("[::1"), kLinux})},
         {"horlo://[::1/system"}},
        {"empty host", {Item("s", {Eligible(), NetworkSystem(""), kLinux})}, {"horlo:///system"}},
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
        {"Network is not network",
         {Item("s", {Eligible(), Labelled({"Network"}, 1), Host("h"), kLinux})},
         {}},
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
    };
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
