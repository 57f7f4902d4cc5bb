/*
 * Works out which name lists an inventory may lead to. Allow sends the items and each of their
 * variants through ReferenceNames and gathers the results in lists_, which starts with the empty
 * list. Variants removes whole properties, so a text list must go through Spread first to lose its
 * entries one by one. ListFor takes the other path: it drives the plug-in itself through a first
 * refresh and returns what it answers.
 */
#include "ListOracle.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "NamingReference.h"
#include "PluginDriver.h"
#include "provider/WbProvider.h"

namespace horlotest {
namespace {

// Adds in hexadecimal and writes upper-case digits without leading zeros: "0x101E000" and 2 give
// "0x101E002".
std::string IdPlus(const std::string& id, size_t offset)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", std::stoul(id, nullptr, 16) + offset);
    return text;
}

void Require(bool holds, const std::string& what)
{
    if (!holds) throw std::runtime_error("without faults, " + what);
}

}  // namespace

nlohmann::json ListOracle::Spread(const nlohmann::json& items)
{
    nlohmann::json spread = items;
    for (nlohmann::json& item : spread) {
        if (!item.contains("properties")) continue;
        nlohmann::json properties = nlohmann::json::object();
        for (const auto& property : item["properties"].items()) {
            if (!property.value().contains("text_list")) {
                properties[property.key()] = property.value();
                continue;
            }
            const nlohmann::json& list = property.value()["text_list"];
            // Two labels at 0x101E000 become text properties 0x101E000 and 0x101E001; an empty
            // list leaves no property at all.
            for (size_t i = 0; i < list.size(); ++i)
                properties[IdPlus(property.key(), i)] = {{"text", list[i]}};
        }
        item["properties"] = properties;
    }
    return spread;
}

std::vector<nlohmann::json> ListOracle::Variants(const nlohmann::json& items)
{
    std::vector<nlohmann::json> variants;
    // Three items give the prefixes of 0, 1 and 2 items; the whole inventory is no variant, so
    // Allow adds it separately.
    for (size_t kept = 0; kept < items.size(); ++kept) {
        variants.emplace_back(items.begin(), items.begin() + static_cast<long>(kept));
    }
    for (size_t i = 0; i < items.size(); ++i) {
        nlohmann::json fewer = items;
        fewer.erase(i);
        variants.push_back(fewer);
        if (!items[i].contains("properties")) continue;
        for (const auto& property : items[i]["properties"].items()) {
            nlohmann::json without = items;
            without[i]["properties"].erase(property.key());
            variants.push_back(without);
        }
    }
    return variants;
}

NameList ListOracle::ListFor(const nlohmann::json& items)
{
    Require(PluginDriver::Begin(items), "the library refuses the inventory " + items.dump());
    Require(PluginDriver::Call(0).code == HORLO_WBPROVIDER_REFRESH_REQUESTED,
            "a first call does not answer 2");
    Require(PluginDriver::Settle(), "the first refresh does not end");
    const Answer answer = PluginDriver::Call(0);
    Require(answer.code == HORLO_WBPROVIDER_NEW_LIST && answer.out == Answer::kArray,
            "no list after the first refresh");
    // The names survive the release, since Call copied the array into answer.
    PluginDriver::Release();
    Require(PluginDriver::Settle(), "the release does not settle");
    return NamesIn(answer);
}

void ListOracle::Allow(const nlohmann::json& items)
{
    // A variant on which a read fails yields no list and adds nothing.
    for (const nlohmann::json& variant : Variants(items))
        if (const std::optional<NameList> names = ReferenceNames(variant)) lists_.insert(*names);
    if (const std::optional<NameList> names = ReferenceNames(items)) lists_.insert(*names);
}

}  // namespace horlotest
