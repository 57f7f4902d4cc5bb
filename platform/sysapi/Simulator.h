// The process-wide state of the stand-in library, shared by its objects and
// its control interface: the current inventory and the file it comes from,
// the fault plan, the search gate, the counters, the registrations, and the
// library's threads (the delivery thread and the file watcher), which run
// from the creation of a framework while none is live to the release of the
// last live one.
//
// Made at the first use of the library and destroyed at its unload, after
// stopping and joining its threads. Locks are taken in the order lifecycle,
// inventory update, then the notifier's own; none of them is held while the
// library calls out (Notify, a sink's AddRef or Release).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sysapi/Counters.h"
#include "platform/sysapi/FaultPlan.h"
#include "platform/sysapi/HoldGate.h"
#include "platform/sysapi/Inventory.h"
#include "platform/sysapi/Notifier.h"

namespace zusim {

class FileWatcher;

class Simulator {
public:
    static Simulator& Instance();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    FaultPlan& Faults() noexcept { return faults_; }
    HoldGate& SearchGate() noexcept { return searchGate_; }
    Counters& Stats() noexcept { return counters_; }
    Notifier& Notifications() noexcept { return notifier_; }

    std::shared_ptr<const Inventory> CurrentInventory() const;

    // A framework comes to life. The first one while none is live re-reads
    // the inventory file and starts the threads. Throws when they cannot be
    // started; nothing is counted then.
    void FrameworkOpened();
    // A framework is gone: its registrations end (waiting for a Notify under
    // way); after the last one the threads are stopped and joined.
    void FrameworkClosed(const void* framework) noexcept;

    // See zusim_Reset.
    void Reset();
    // Replaces the inventory and queues notifications for what changed.
    void LoadInventory(Inventory inventory);

private:
    Simulator();

    // lifecycleMutex_ held.
    void StartBackground();
    void StopBackground(std::unique_lock<std::mutex>& lifecycle) noexcept;
    std::unique_ptr<FileWatcher> MakeWatcher();
    void RestartWatcher();

    void ReloadFromFile() noexcept;
    // updateMutex_ held.
    void LoadInitialLocked();
    void ReloadLocked();
    enum class Source { Control, File };
    void InstallLocked(const std::shared_ptr<const Inventory>& next, Source source);

    FaultPlan faults_;
    HoldGate searchGate_;
    Counters counters_;
    Notifier notifier_;

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const Inventory> inventory_;

    std::mutex updateMutex_;  // one inventory change at a time; the file state
    std::string inventoryPath_;
    std::optional<std::string> lastFileText_;  // last text read, good or bad

    std::mutex lifecycleMutex_;
    std::size_t liveFrameworks_ = 0;
    std::unique_ptr<FileWatcher> watcher_;
};

}  // namespace zusim
