// What a refresh cannot avoid doing, done straight through the system
// library's interfaces: search the target, collect every item's property bag,
// then read the same properties in the same order as the listing rules, with
// the texts converted by iconv, collect the names in an ordered set, release
// the bags and swap the set in under a lock. The floor of the refresh
// benchmarks.
#pragma once

#include <iconv.h>

#include <mutex>
#include <set>
#include <string>

#include "sysapi/SysApi.h"

namespace benchfloor {

class DirectDrain {
public:
    // Opens a framework of its own, kept until destruction.
    explicit DirectDrain(std::string target);
    ~DirectDrain();
    DirectDrain(const DirectDrain&) = delete;
    DirectDrain& operator=(const DirectDrain&) = delete;

    // One refresh; returns the number of names installed.
    std::size_t Run();
    // The names of one drain, with every bag released, installed nowhere.
    std::set<std::string> Collect();

private:
    std::wstring WideTarget();
    std::string Text(IksSysPropertyBag* bag, uint32_t id);
    std::string OrEmpty(IksSysPropertyBag* bag, uint32_t id);
    void AddNamesOf(IksSysPropertyBag* bag, std::set<std::string>& found);
    bool IsListedSystem(IksSysPropertyBag* bag);

    std::string target_;
    IksSysFramework* framework_ = nullptr;
    iconv_t toWide_;
    iconv_t toUtf8_;
    std::mutex mutex_;
    std::set<std::string> names_;
    const std::set<uint32_t> deviceCodes_;
    const std::set<uint32_t> systemCodes_;
};

}  // namespace benchfloor
