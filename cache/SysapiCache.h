// The resource names of one target URL, filled and refreshed in the
// background.
//
// Host threads call IsReady, GetVersion, GetNames and RequestRefresh; the
// system library's notification threads call OnNotification. Each takes the
// cache's own lock only for a flag or version read, a copy of the names or
// the decision to launch, and never waits for discovery. At most one refresh
// runs at a time, on a detached thread of its own; it installs a new name set
// and version together under the lock.
//
// A refresh registers the cache for change notifications until one
// registration has succeeded. Destruction blocks until the refresh launched
// last has finished, then revokes the notification registration; from then
// on no notification reaches the cache, whatever the library did with the
// revocation. Once destruction has begun no refresh is launched, and one
// launched before but not yet started does no work. Create only through
// boost::make_shared and destroy as this type.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/future.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "cache/NamingRules.h"
#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/framework/FrameworkHandle.h"
#include "sysclient/propbag/PropertyBagHandle.h"

namespace horlo {

class SysapiCache final : public sysclient::FrameworkNotificationHandler,
                          private boost::noncopyable {
public:
    explicit SysapiCache(const std::string& url);
    ~SysapiCache();

    // Inline: the host asks both on every poll.
    bool IsReady()
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        return ready.load();
    }
    int32_t GetVersion()
    {
        boost::lock_guard<boost::mutex> lock(mutex);
        return version.load();
    }
    // Appends the names, in byte-wise order; out is left as it was on failure.
    void GetNames(std::vector<std::string>& out);
    // Launches a refresh unless one runs; while one runs, only lowers ready.
    // A thread that cannot be started throws boost::thread_resource_error
    // and leaves the cache as before, so a later request tries again.
    void RequestRefresh();

    void OnNotification(int32_t eventKind, std::vector<std::string>& names) override;

    // The rules over this cache's product-code tables (NamingRules).
    bool HasDeviceProductCode(const sysclient::PropertyBagHandle& item) const;
    bool HasSystemProductCode(const sysclient::PropertyBagHandle& item) const;
    bool IsListedSystem(const sysclient::PropertyBagHandle& item) const;

private:
    typedef sysclient::FrameworkHandle<sysclient::PropertyBagHandle> Framework;

    // The refresh task's body, on the refresh thread only; catches everything.
    void Refresh();
    void WaitForLastRefresh();
    void CollectNames();
    NamingRules Rules() const { return NamingRules(deviceProductCodes, systemProductCodes); }

    // The refresh thread's alone while refreshing is true (one refresh at a
    // time); the destructor's, after its wait for the last refresh.
    boost::shared_ptr<Framework> framework;
    // The refresh thread's alone, as framework.
    bool registered = false;
    boost::mutex mutex;
    // Guarded by mutex: read by GetNames, swapped by a refresh's last step.
    std::set<std::string> names;
    // Atomic, changed only under mutex, together with names; read under it.
    std::atomic<int32_t> version;
    // Atomic, sequentially consistent: stored outside mutex by a refresh's
    // first action and its failure handler and by OnNotification.
    std::atomic<bool> ready;
    // Atomic: tested and set under mutex by RequestRefresh, cleared by a
    // refresh as its last access to the cache.
    std::atomic<bool> refreshing;
    // Immutable after construction.
    std::string url;
    // Guarded by mutex (replaced at each launch); the destructor's after
    // closing is set.
    boost::shared_future<void> refreshDone;
    // Immutable after construction.
    const std::set<uint32_t> deviceProductCodes;
    const std::set<uint32_t> systemProductCodes;
    // Atomic; set under mutex when destruction begins, so no launch follows.
    std::atomic<bool> closing;
};

}  // namespace horlo
