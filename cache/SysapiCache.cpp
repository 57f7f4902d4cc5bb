#include "cache/SysapiCache.h"

#include <cstdint>
#include <exception>
#include <iterator>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/thread.hpp>

#include "cache/NamingRules.h"
#include "cache/ResourceName.h"
#include "sysclient/HResultException.h"
#include "sysapi/SysApi.h"

namespace horlo {
namespace {

constexpr int32_t kFirstVersion = 100;

// Timing and synchronisation modules listed under their own name.
const uint32_t kDeviceProductCodes[] = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                        0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
// Systems listed although they run neither named Linux platform.
const uint32_t kSystemProductCodes[] = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};

uint32_t ProductCode(const sysclient::PropertyBagHandle& item)
{
    return item.GetPropertyOrDefault<uint32_t>(property::kProductCode);
}

}  // namespace

SysapiCache::SysapiCache(const std::string& url)
    : version(kFirstVersion),
      ready(false),
      refreshing(false),
      url(url),
      deviceProductCodes(std::begin(kDeviceProductCodes), std::end(kDeviceProductCodes)),
      systemProductCodes(std::begin(kSystemProductCodes), std::end(kSystemProductCodes)),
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
        framework = boost::make_shared<Framework>(true, true);
    }
    if (!registered) {
        framework->RegisterNotification(url, this);
        registered = true;
    }
    const std::vector<sysclient::PropertyBagHandle> items = framework->FindHardware(url);
    std::set<std::string> found;
    for (const sysclient::PropertyBagHandle& item : items) {
        AddNamesOf(item, found);
    }
    boost::lock_guard<boost::mutex> lock(mutex);
    names.swap(found);
    version.fetch_add(1);
}

void SysapiCache::AddNamesOf(const sysclient::PropertyBagHandle& item,
                             std::set<std::string>& found) const
{
    if (!IsEligible(item)) {
        return;
    }
    if (HasDeviceProductCode(item)) {
        std::string ownName = item.GetPropertyOrDefault<std::string>(property::kOwnName);
        if (!ownName.empty()) {
            found.insert(std::move(ownName));
        }
    }
    if (!IsListedSystem(item)) {
        return;
    }
    if (IsLocalSystem(item)) {
        found.insert(kLocalSystemName);
    } else if (IsNetworkSystem(item)) {
        found.insert(NetworkSystemName(item.GetPropertyOrDefault<std::string>(property::kHost)));
    }
}

bool SysapiCache::HasDeviceProductCode(const sysclient::PropertyBagHandle& item) const
{
    return deviceProductCodes.count(ProductCode(item)) != 0;
}

bool SysapiCache::HasSystemProductCode(const sysclient::PropertyBagHandle& item) const
{
    return systemProductCodes.count(ProductCode(item)) != 0;
}

bool SysapiCache::IsListedSystem(const sysclient::PropertyBagHandle& item) const
{
    switch (ClassifyPlatform(item)) {
    case SystemPlatform::Excluded:
        return false;
    case SystemPlatform::Listed:
        return true;
    case SystemPlatform::Other:
        break;
    }
    return HasSystemProductCode(item);
}

}  // namespace horlo
