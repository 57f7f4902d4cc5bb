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
#include <set>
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
    // The items a search for target gets from inventory (the one current when
    // the search began). The first search for a target that an inventory
    // with targets does not list says so on stderr, once per target until
    // zusim_Reset.
    ItemList ItemsForSearch(const Inventory& inventory, const std::wstring& target);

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
    // See zusim_TakeInventoryError: the problem of the file's last read or
    // parse, empty when there is none; the library no longer writes it.
    std::string TakeFileProblem();

private:
    Simulator();

    // lifecycleMutex_ held.
    void StartBackground();
    void StopBackground(std::unique_lock<std::mutex>& lifecycle) noexcept;
    std::unique_ptr<FileWatcher> MakeWatcher();
    void RestartWatcher();

    // Reads the file and writes on stderr a problem not yet reported, found
    // by this read or by the one at the start.
    void ReloadFromFile() noexcept;
    // updateMutex_ held.
    void LoadInitialLocked();
    // report: write a new problem on stderr at once (else it waits for
    // ReportProblemLocked or a taker).
    void ReloadLocked(bool report);
    void ParseAndInstallLocked(const std::string& text, bool report);
    // Keeps the problem of this read unless the last read had the same one;
    // reports it at once when report is set.
    void NoteProblemLocked(const std::string& problem, bool report);
    void ReportProblemLocked();
    enum class Source { Control, File };
    void InstallLocked(const std::shared_ptr<const Inventory>& next, Source source);

    FaultPlan faults_;
    HoldGate searchGate_;
    Counters counters_;
    Notifier notifier_;

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const Inventory> inventory_;
    std::set<std::wstring> unlistedNoted_;  // targets whose fallback was reported

    std::mutex updateMutex_;     // one inventory change at a time; the file state
    std::string inventoryPath_;  // empty: no file to read
    std::optional<std::string>
        lastFileText_;  // last text read, good or bad; none after a failed read
    std::optional<std::string> fileProblem_;  // of the last read or parse, if it failed
    bool problemReported_ = false;            // written on stderr, or taken
    bool nothingLoaded_ = false;              // the file has given no inventory since the start

    std::mutex lifecycleMutex_;
    std::size_t liveFrameworks_ = 0;
    std::unique_ptr<FileWatcher> watcher_;
};

}  // namespace zusim
