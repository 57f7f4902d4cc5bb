// Inventories for the stand-in system library, built from property helpers.
// Every target gets the same items (they are the default target's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace horlotest {

// Property fragments; Item merges them.
nlohmann::json Eligible(int32_t value = 1);
nlohmann::json ProductCode(uint32_t code);
nlohmann::json OwnName(const std::string& name);
nlohmann::json Labels(const std::vector<std::string>& labels);  // the list only
nlohmann::json LabelCount(int32_t count);
nlohmann::json Kind(const std::string& kind);
nlohmann::json Host(const std::string& host);
nlohmann::json Chassis(const std::string& chassis);
nlohmann::json Platform(const std::string& platform);
// "zusyscfg" first label and kind "system".
nlohmann::json LocalSystem();
// One label "network", count 1, and the host.
nlohmann::json NetworkSystem(const std::string& host);

nlohmann::json Item(const std::string& name, const std::vector<nlohmann::json>& properties);

// Loads the items as the inventory of every target; fails the test if the
// stand-in refuses it.
void LoadItems(const std::vector<nlohmann::json>& items);

}  // namespace horlotest
