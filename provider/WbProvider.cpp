#include "provider/WbProvider.h"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/unordered_map.hpp>

#include "cache/SysapiCache.h"
#include "provider/BuildNameArray.h"
#include "provider/UrlBytesKey.h"
#include "zu/core/Utf8ToWide.h"

namespace {

struct CacheMetadata {
    boost::shared_ptr<horlo::SysapiCache> cache;
    // The version last handed to the host; 0 = none, never a cache's first.
    // Fixed: docs/contract.md, "Versions".
    int32_t lastVersion;
};

typedef boost::unordered_map<std::string, CacheMetadata, boost::hash<std::string>> CacheRegistry;

// Construction order matters: destroyed in reverse at unload.
// Registry, the records in it and RegisteredAppRefs: guarded by ProviderMutex.
boost::shared_ptr<CacheRegistry> Registry;
// boost::mutex throws only when pthread_mutex_init fails, which glibc's never does.
boost::mutex ProviderMutex;  // NOLINT(cert-err58-cpp)
std::set<uint32_t> RegisteredAppRefs;

// The URL's bytes where the host keeps them: they stay in place until this
// call makes its next host call, and nothing is copied unless a record is new.
std::string_view QueryTargetUrl(uint32_t appRef)
{
    HostStrHandle url = nullptr;
    if (HostQueryAppUrl(appRef, &url) != 0) {
        throw std::runtime_error("the host has no target URL");
    }
    if (url == nullptr) {
        return std::string_view();
    }
    if ((*url)->cnt < 0) {
        throw std::runtime_error("the host's target URL has a negative length");
    }
    return std::string_view(reinterpret_cast<const char*>((*url)->str),
                            static_cast<std::size_t>((*url)->cnt));
}

// Out of line, like HandOutNames: an unchanged poll runs neither, and keeping
// them apart keeps its code short and in few cache lines.
__attribute__((noinline, cold)) CacheMetadata& AddRecord(std::string_view urlBytes)
{
    // Every framework call would fail on a URL that is not UTF-8; throws
    // zu::core::exception::InvalidSequence before any cache exists.
    zu::core::CountUtf8CodePoints(urlBytes.data(), urlBytes.data() + urlBytes.size());
    const std::string url(urlBytes);
    CacheMetadata record = {boost::make_shared<horlo::SysapiCache>(url), 0};
    return Registry->emplace(url, record).first->second;
}

CacheMetadata& RecordFor(std::string_view urlBytes)
{
    if (!Registry) {
        Registry = boost::make_shared<CacheRegistry>();
    }
    const CacheRegistry::iterator found =
        Registry->find(urlBytes, horlo::UrlBytesHash(), horlo::UrlBytesEqual());
    if (found == Registry->end()) {
        return AddRecord(urlBytes);
    }
    return found->second;
}

__attribute__((noinline)) int32_t HandOutNames(CacheMetadata& record, int32_t version,
                                               HostArrayHandle* outNames)
{
    std::vector<std::string> names;
    record.cache->GetNames(names);
    if (!horlo::BuildNameArray(names, outNames)) {
        // Not handed out: the next call builds the array again.
        return HORLO_WBPROVIDER_NO_MEMORY;
    }
    // The version compared by the caller, not a later one: if a refresh
    // completed meanwhile, these names are newer and the next call hands them
    // out again. Fixed: docs/contract.md, "Versions".
    record.lastVersion = version;
    return HORLO_WBPROVIDER_NEW_LIST;
}

int32_t AnswerLocked(uint32_t appRef, HostArrayHandle* outNames, int32_t forceRefresh)
{
    RegisteredAppRefs.insert(appRef);
    CacheMetadata& record = RecordFor(QueryTargetUrl(appRef));
    horlo::SysapiCache& cache = *record.cache;
    if (forceRefresh != 0 || !cache.IsReady()) {
        cache.RequestRefresh();
        return HORLO_WBPROVIDER_REFRESH_REQUESTED;
    }
    const int32_t version = cache.GetVersion();
    if (version == record.lastVersion) {
        return HORLO_WBPROVIDER_UNCHANGED;
    }
    return HandOutNames(record, version, outNames);
}

}  // namespace

extern "C" int32_t GetIOControlNames(uint32_t appRef, void*, void*, HostArrayHandle* outNames,
                                     void*, int32_t forceRefresh)
{
    boost::unique_lock<boost::mutex> lock(ProviderMutex, boost::defer_lock);
    try {
        lock.lock();
    } catch (...) {
        return HORLO_WBPROVIDER_FAILED;
    }
    try {
        return AnswerLocked(appRef, outNames, forceRefresh);
    } catch (...) {
        return HORLO_WBPROVIDER_FAILED;
    }
}

extern "C" void ReleasingAppRef(uint32_t appRef)
{
    boost::unique_lock<boost::mutex> lock(ProviderMutex, boost::defer_lock);
    try {
        lock.lock();
        RegisteredAppRefs.erase(appRef);
        if (RegisteredAppRefs.empty()) {
            Registry.reset();
        }
    } catch (...) {
        // Only the lock can fail, and then nothing has changed.
    }
}
