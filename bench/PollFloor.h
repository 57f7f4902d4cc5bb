// The work that a poll through the plug-in cannot avoid, and nothing else:
// the provider lock, the set insert of a present reference, the host's URL
// query, the registry lookup by the URL's bytes, and the cache's readiness and
// version read under its own lock. On a changed version, also the copy of the
// cache's names under that lock and the host calls that hand them out.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/unordered_map.hpp>

#include "hostapi/HostApi.h"

namespace benchfloor {

// The six host calls that hand out one name in its slot.
void HandOutName(HostVariant* slot, std::string_view name);

class FloorCache {
public:
    bool IsReady();
    int32_t GetVersion();
    void GetNames(std::vector<std::string>& out);
    // Swaps names in and advances the version, under the lock.
    void Install(std::set<std::string>& names);

private:
    boost::mutex mutex_;
    std::set<std::string> names_;
    std::atomic<int32_t> version_{100};
    std::atomic<bool> ready_{true};
};

class PollFloor {
public:
    explicit PollFloor(const std::string& url);

    // 0 with a new array in *outNames, 1 when unchanged, -1 when the host has
    // no URL for appRef or the URL is unknown.
    int32_t Poll(uint32_t appRef, HostArrayHandle* outNames);
    FloorCache& Cache() { return *cache_; }

private:
    struct Record {
        boost::shared_ptr<FloorCache> cache;
        int32_t lastVersion;
    };

    boost::mutex providerMutex_;
    std::set<uint32_t> refs_;
    boost::unordered_map<std::string, Record, boost::hash<std::string>> registry_;
    boost::shared_ptr<FloorCache> cache_;
};

}  // namespace benchfloor
