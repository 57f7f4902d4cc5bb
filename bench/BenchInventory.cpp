/*
 * Builds inventory JSON by joining text fragments and hands it to the simulated system library.
 * Small builders produce the properties of one item, AppendItem wraps them as a numbered item, and
 * Inventory puts the finished list under kBenchTarget, which is also the default target. Nothing
 * is escaped on the way, so names and hosts must be plain text without quotes or backslashes.
 */
#include "bench/BenchInventory.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/sysapi/SimControl.h"

namespace benchinventory {
namespace {

constexpr std::string_view kEligible = R"("0x1024000": {"int32": 1})";

// The comma goes in front of every item except index 0, so a caller has to start at 0 and count up
// without gaps.
void AppendItem(std::string& json, std::size_t index, std::string_view properties)
{
    if (index != 0) {
        json += ",\n";
    }
    json += R"({"name": "item-)" + std::to_string(index) + R"(", "properties": {)";
    json += properties;
    json += "}}";
}

std::string NamedDevice(std::string_view productCode, const std::string& name)
{
    return std::string(kEligible) + R"(, "0x1005000": {"uint32": ")" + std::string(productCode) +
           R"("}, "0x101F000": {"text": ")" + name + R"("})";
}

// A comma is written before extra, so extra must hold at least one property.
std::string System(std::string_view platform, std::string_view extra)
{
    return std::string(kEligible) + R"(, "0x104E000": {"text": ")" + std::string(platform) +
           R"("}, )" + std::string(extra);
}

// Here extra lands in front of further properties: it is either empty or ends with a comma, as in
// case 5 of MixedItem.
std::string NetworkSystem(std::string_view platform, const std::string& host,
                          std::string_view extra)
{
    return System(
        platform,
        std::string(extra) +
            R"("0x101C000": {"int32": 2}, "0x101E000": {"text_list": ["zusyscfg", "network"]}, "0x1025000": {"text": ")" +
            host + R"("})");
}

std::string MixedItem(std::size_t index)
{
    // Alternates between 0 and 1 with each block of eight, so names repeat after 16 items: index 1
    // gives TimingSync0, index 9 TimingSync1 and index 17 TimingSync0 again.
    const std::string pick = std::to_string(index / 8 % 2);
    switch (index % 8) {
    case 0:
        return System(
            "ZU-Linux x64",
            R"("0x101C000": {"int32": 1}, "0x101E000": {"text_list": ["zusyscfg"]}, "0x101D000": {"text": "system"})");
    case 1:
        return NamedDevice("0x7005", "TimingSync" + pick);
    case 2:
        return NamedDevice("0x7C97", "TimingSyncB" + pick);
    case 3:
        return NetworkSystem("ZU-Linux x64", "192.0.2." + pick, "");
    case 4:
        return NetworkSystem("Linux-ARMv7-A", "2001:db8::" + pick, "");
    case 5:
        return NetworkSystem("ZU-RTOS x86", "198.51.100." + pick,
                             R"("0x1005000": {"uint32": "0x7053"}, )");
    case 6:
        return System("ZU-Linux x64", R"("0x103C000": {"text": "PXI"})");
    default:
        return R"("0x1024000": {"int32": 0}, "0x101F000": {"text": "not listed"})";
    }
}

std::string Inventory(const std::string& items)
{
    return std::string(R"({"default_target": ")") + kBenchTarget + R"(", "targets": {")" +
           kBenchTarget + R"(": [)" + items + "]}}";
}

}  // namespace

std::string NamedDevices(std::size_t count)
{
    std::string items;
    for (std::size_t i = 0; i < count; ++i) {
        // Starting at 100000 keeps the number at six digits for counts up to 900000, so each name
        // is 24 bytes long and sorts in index order.
        AppendItem(items, i,
                   NamedDevice("0x7005", "HorloTimingModule-" + std::to_string(100000 + i)));
    }
    AppendItem(items, count, R"("0x1024000": {"int32": 0})");
    return Inventory(items);
}

std::string MixedItems(std::size_t count)
{
    std::string items;
    for (std::size_t i = 0; i < count; ++i) {
        AppendItem(items, i, MixedItem(i));
    }
    return Inventory(items);
}

void Load(const std::string& json)
{
    static std::string loaded;
    if (json == loaded) {
        return;
    }
    char error[256] = "";
    if (zusim_LoadInventoryJson(json.c_str(), error, sizeof error) != 0) {
        std::fprintf(stderr, "inventory refused: %s\n", error);
        std::exit(1);  // NOLINT(concurrency-mt-unsafe): a failed run ends, flushing output
    }
    // Remembered only once the library has accepted the text, so an equal text can skip the load
    // next time.
    loaded = json;
}

}  // namespace benchinventory
