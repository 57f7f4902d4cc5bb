/*
 * Builds inventories from small JSON fragments, each an object with one property id as its key.
 * Item merges the fragments into one property bag, and LoadItems wraps the items as a default
 * target and hands them to the simulated library.
 */
#include "Inventory.h"

#include <gtest/gtest.h>

#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

// Property("0x1024000", "int32", 1) gives {"0x1024000": {"int32": 1}}; the id as outer key is what
// lets fragments merge.
nlohmann::json Property(const char* id, const char* type, const nlohmann::json& value)
{
    return nlohmann::json{{id, {{type, value}}}};
}

}  // namespace

nlohmann::json Eligible(int32_t value)
{
    return Property("0x1024000", "int32", value);
}
nlohmann::json ProductCode(uint32_t code)
{
    return Property("0x1005000", "uint32", code);
}
nlohmann::json OwnName(const std::string& name)
{
    return Property("0x101F000", "text", name);
}
nlohmann::json Labels(const std::vector<std::string>& labels)
{
    return Property("0x101E000", "text_list", labels);
}
nlohmann::json LabelCount(int32_t count)
{
    return Property("0x101C000", "int32", count);
}
nlohmann::json Kind(const std::string& kind)
{
    return Property("0x101D000", "text", kind);
}
nlohmann::json Host(const std::string& host)
{
    return Property("0x1025000", "text", host);
}
nlohmann::json Chassis(const std::string& chassis)
{
    return Property("0x103C000", "text", chassis);
}
nlohmann::json Platform(const std::string& platform)
{
    return Property("0x104E000", "text", platform);
}

nlohmann::json LocalSystem()
{
    nlohmann::json merged = Labels({"zusyscfg"});
    merged.update(Kind("system"));
    return merged;
}

// The count is needed beside the label: with none, a reader that goes by the count looks at no
// labels and finds no "network".
nlohmann::json NetworkSystem(const std::string& host)
{
    nlohmann::json merged = Labels({"network"});
    merged.update(LabelCount(1));
    merged.update(Host(host));
    return merged;
}

nlohmann::json Item(const std::string& name, const std::vector<nlohmann::json>& properties)
{
    nlohmann::json merged = nlohmann::json::object();
    for (const nlohmann::json& property : properties) {
        // For a repeated id the later fragment wins: Eligible(1) followed by Eligible(0) leaves 0.
        merged.update(property);
    }
    return nlohmann::json{{"name", name}, {"properties", merged}};
}

void LoadItems(const std::vector<nlohmann::json>& items)
{
    const nlohmann::json inventory = {
        {"targets", {{"horlo://any", items}}},
        {"default_target", "horlo://any"},
    };
    char error[256] = "";
    // A failed ASSERT_EQ leaves only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_EQ(0, zusim_LoadInventoryJson(inventory.dump().c_str(), error, sizeof error)) << error;
}

}  // namespace horlotest
