#include "cache/SysapiCache.h"

#include <cstdint>
#include <exception>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/thread.hpp>

#include "cache/NamingRules.h"
#include "sysclient/HResultException.h"
#include "sysapi/SysApi.h"

namespace horlo {
namespace {

// Fixed: docs/contract.md, "Versions".
constexpr int32_t kFirstVersion = 100;

}  // namespace

SysapiCache::SysapiCache(const std::string& url)
    : version(kFirstVersion),
      ready(false),
      refreshing(false),
      url(url),
      deviceProductCodes(DeviceProductCodes()),
      systemProductCodes(SystemProductCodes()),
      closing(false)
{
}

SysapiCache::~SysapiCache()
{
    try {
        WaitForLastRefresh();
        if (framework) {
            framework->UnregisterNotification(url);
        }
    } catch (...) {
        // Nothing leaves a destructor. UnregisterNotification fails only for
        // a target that was never registered, so no notification can follow.
    }
}

void SysapiCache::WaitForLastRefresh()
{
    boost::shared_future<void> last;
    {
        // Every launch decision is taken under mutex and sees closing, so
        // refreshDone cannot change after this.
        boost::lock_guard<boost::mutex> lock(mutex);
        closing.store(true);
        last = refreshDone;
    }
    if (last.valid()) {
        last.wait();
    }
}

// Appends, never clears. Fixed: docs/contract.md, "GetNames appends".
void SysapiCache::GetNames(std::vector<std::string>& out)
{
    // Copied aside first, so that running out of memory leaves out as it was.
    std::vector<std::string> copy;
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        copy.assign(names.begin(), names.end());
    }
    if (out.empty()) {
        out.swap(copy);
        return;
    }
    out.reserve(out.size() + copy.size());
    out.insert(out.end(), std::make_move_iterator(copy.begin()),
               std::make_move_iterator(copy.end()));
}

void SysapiCache::RequestRefresh()
{
    boost::lock_guard<boost::mutex> lock(mutex);
    if (closing.load()) {
        return;
    }
    if (refreshing.load()) {
        ready.store(false);
        return;
    }
    refreshing.store(true);
    try {
        boost::packaged_task<void()> task(boost::bind(&SysapiCache::Refresh, this));
        boost::shared_future<void> done = task.get_future().share();
        boost::thread(boost::move(task)).detach();
        refreshDone = done;
    } catch (...) {
        refreshing.store(false);
        throw;
    }
}

void SysapiCache::OnNotification(int32_t, std::vector<std::string>&)
{
    ready.store(false);
    RequestRefresh();
}

void SysapiCache::Refresh()
{
    if (closing.load()) {
        refreshing.store(false);
        return;
    }
    // Ready first, so a poll during the refresh gets the interim empty list.
    // Fixed: docs/contract.md, "Readiness and the interim empty list".
    ready.store(true);
    try {
        CollectNames();
    } catch (const sysclient::HResultException&) {
        // The system refused: keep the last good list and stay ready.
    } catch (const std::exception&) {
        ready.store(false);
    } catch (const int32_t status) {
        // The sink's creation throws the out-of-memory status bare. It is an
        // allocation failure like std::bad_alloc, not an answer of the system.
        if (status == zusys::kOutOfMemory) {
            ready.store(false);
        }
    } catch (...) {
    }
    // Last access to the cache: a new refresh may start right after it.
    refreshing.store(false);
}

void SysapiCache::CollectNames()
{
    if (!framework) {
        // Fixed: docs/contract.md, "The system library's binary interface".
        framework = boost::make_shared<Framework>(true, true);
    }
    if (!registered) {
        framework->RegisterNotification(url, this);
        registered = true;
    }
    const std::vector<sysclient::PropertyBagHandle> items = framework->FindHardware(url);
    std::set<std::string> found;
    const NamingRules rules = Rules();
    for (const sysclient::PropertyBagHandle& item : items) {
        rules.AddNamesOf(item, found);
    }
    boost::lock_guard<boost::mutex> lock(mutex);
    names.swap(found);
    version.fetch_add(1);
}

bool SysapiCache::HasDeviceProductCode(const sysclient::PropertyBagHandle& item) const
{
    return Rules().HasDeviceProductCode(item);
}

bool SysapiCache::HasSystemProductCode(const sysclient::PropertyBagHandle& item) const
{
    return Rules().HasSystemProductCode(item);
}

bool SysapiCache::IsListedSystem(const sysclient::PropertyBagHandle& item) const
{
    return Rules().IsListedSystem(item);
}

}  // namespace horlo
