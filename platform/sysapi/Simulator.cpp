#include "platform/sysapi/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "platform/sysapi/DefaultInventory.h"
#include "platform/sysapi/FileWatcher.h"
#include "platform/sysapi/InventoryFile.h"
#include "platform/sysapi/InventoryParser.h"
#include "platform/sysapi/Ledger.h"
#include "platform/sysapi/WideText.h"

namespace zusim {

namespace {

constexpr const char* kInventoryVariable = "ZUSYSAPI_SIM_INVENTORY";

void JoinUnlessCurrent(std::thread thread) noexcept
{
    if (!thread.joinable()) return;
    // Only a Notify that released the last framework gets here on the
    // delivery thread itself; that thread ends as soon as the Notify returns.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace

Simulator& Simulator::Instance()
{
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator()
{
    Ledger::Instance();  // made first, so that it outlives everything here
    std::lock_guard<std::mutex> update(updateMutex_);
    LoadInitialLocked();
}

Simulator::~Simulator()
{
    std::unique_lock<std::mutex> lifecycle(lifecycleMutex_);
    StopBackground(lifecycle);
}

std::shared_ptr<const Inventory> Simulator::CurrentInventory() const
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return inventory_;
}

ItemList Simulator::ItemsForSearch(const Inventory& inventory, const std::wstring& target)
{
    // An inventory without targets is one whose file could not be used, as was reported.
    if (inventory.Lists(target) || inventory.Empty()) return inventory.ItemsFor(target);
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        if (!unlistedNoted_.insert(target).second) return inventory.ItemsFor(target);
    }
    const std::optional<std::wstring>& fallback = inventory.DefaultTarget();
    const std::string gets =
        fallback ? "it gets the items of the default target \"" +
                       PrintableText(WideToUtf8(*fallback)) + "\""
                 : std::string("it gets no items, as the inventory names no default target");
    std::fprintf(stderr, "zusysapi: the inventory does not list the target \"%s\"; %s\n",
                 PrintableText(WideToUtf8(target)).c_str(), gets.c_str());
    return inventory.ItemsFor(target);
}

void Simulator::FrameworkOpened()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    if (liveFrameworks_ == 0) StartBackground();
    ++liveFrameworks_;
}

void Simulator::FrameworkClosed(const void* framework) noexcept
{
    try {
        counters_.CountEndedByRelease(notifier_.EndAllOf(framework));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zusysapi: cannot end the registrations of a released framework: %s\n",
                     error.what());
    }
    std::unique_lock<std::mutex> lifecycle(lifecycleMutex_);
    if (--liveFrameworks_ == 0) StopBackground(lifecycle);
}

void Simulator::Reset()
{
    faults_.Clear();  // before the search gate opens, so that held searches meet no fault
    faults_.ResetCallCounts();
    searchGate_.Open();
    notifier_.Gate().Open();  // a held delivery would keep EndAll waiting
    notifier_.EndAll();
    counters_.Reset();
    notifier_.ResetStats();
    Ledger::Instance().ResetBStrs();
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        unlistedNoted_.clear();
    }
    {
        std::lock_guard<std::mutex> update(updateMutex_);
        LoadInitialLocked();
    }
    RestartWatcher();
}

void Simulator::LoadInventory(Inventory inventory)
{
    auto next = std::make_shared<const Inventory>(std::move(inventory));
    std::lock_guard<std::mutex> update(updateMutex_);
    InstallLocked(next, Source::Control);
}

void Simulator::StartBackground()
{
    ReloadFromFile();
    notifier_.Start();
    watcher_ = MakeWatcher();
}

void Simulator::StopBackground(std::unique_lock<std::mutex>& lifecycle) noexcept
{
    std::thread delivery = notifier_.Stop();
    std::unique_ptr<FileWatcher> watcher = std::move(watcher_);
    lifecycle.unlock();
    watcher.reset();
    JoinUnlessCurrent(std::move(delivery));
}

std::unique_ptr<FileWatcher> Simulator::MakeWatcher()
{
    std::string path;
    {
        std::lock_guard<std::mutex> update(updateMutex_);
        path = inventoryPath_;
    }
    if (path.empty()) return nullptr;
    try {
        return std::make_unique<FileWatcher>(path, [this] { ReloadFromFile(); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zusysapi: %s: %s; changes to the inventory are not seen\n",
                     path.c_str(), error.what());
        return nullptr;
    }
}

void Simulator::RestartWatcher()
{
    // Declared before the lock, so that the old watcher's thread is joined
    // after the lock is released.
    std::unique_ptr<FileWatcher> previous;
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    if (liveFrameworks_ == 0) return;
    previous = std::move(watcher_);
    watcher_ = MakeWatcher();
}

std::string Simulator::TakeFileProblem()
{
    std::lock_guard<std::mutex> update(updateMutex_);
    problemReported_ = true;
    return fileProblem_.value_or("");
}

void Simulator::ReloadFromFile() noexcept
{
    try {
        std::lock_guard<std::mutex> update(updateMutex_);
        ReloadLocked(true);
        ReportProblemLocked();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zusysapi: cannot reload the inventory: %s\n", error.what());
    }
}

void Simulator::LoadInitialLocked()
{
    const char* variable = std::getenv(kInventoryVariable);
    inventoryPath_ = variable != nullptr ? variable : "";
    lastFileText_.reset();
    fileProblem_.reset();
    if (variable == nullptr) {
        InstallLocked(std::make_shared<const Inventory>(ParseInventory(DefaultInventoryJson())),
                      Source::Control);
        return;
    }
    InstallLocked(std::make_shared<const Inventory>(),
                  Source::Control);  // what stays if the file cannot be used
    nothingLoaded_ = true;
    // Reported when the library is next used, so that a caller may take it first.
    if (inventoryPath_.empty())
        NoteProblemLocked(std::string(kInventoryVariable) +
                              " is set but empty (unset it for the built-in inventory)",
                          false);
    else
        ReloadLocked(false);
}

void Simulator::ReloadLocked(bool report)
{
    if (inventoryPath_.empty()) return;
    try {
        std::string text;
        std::string error;
        if (!ReadInventoryFile(inventoryPath_, text, error)) {
            // The file's return is then a reload, even with the same text.
            lastFileText_.reset();
            NoteProblemLocked(inventoryPath_ + ": cannot read the inventory (" + error + ")",
                              report);
            return;
        }
        if (lastFileText_ == text) return;
        lastFileText_ = std::move(text);
        ParseAndInstallLocked(*lastFileText_, report);
    } catch (const std::bad_alloc&) {
        // What the read and the parse held is given back by now.
        lastFileText_.reset();
        NoteProblemLocked(inventoryPath_ + ": out of memory while reading the inventory", report);
    }
}

void Simulator::ParseAndInstallLocked(const std::string& text, bool report)
{
    try {
        InstallLocked(std::make_shared<const Inventory>(ParseInventory(text)), Source::File);
        fileProblem_.reset();
    } catch (const TextError& problem) {
        const TextPosition at = problem.Position();
        NoteProblemLocked(inventoryPath_ + ":" + std::to_string(at.line) + ":" +
                              std::to_string(at.column) + ": " + problem.what(),
                          report);
    }
}

void Simulator::NoteProblemLocked(const std::string& problem, bool report)
{
    // A file that still cannot be read for the same reason is no news (the
    // first framework reads it again right after the start).
    if (fileProblem_ == problem) return;
    fileProblem_ = problem;
    problemReported_ = false;
    if (report) ReportProblemLocked();
    counters_.CountFileError();  // after the report, so that a count seen means a message written
}

void Simulator::ReportProblemLocked()
{
    if (!fileProblem_ || problemReported_) return;
    problemReported_ = true;
    std::fprintf(stderr, "zusysapi: %s; %s\n", fileProblem_->c_str(),
                 nothingLoaded_ ? "the inventory is empty" : "keeping the previous inventory");
}

void Simulator::InstallLocked(const std::shared_ptr<const Inventory>& next, Source source)
{
    std::shared_ptr<const Inventory> previous;
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        previous = std::exchange(inventory_, next);
    }
    // Counted before the notifications go out, so that whoever one wakes sees the count.
    if (source == Source::File) counters_.CountFileReload();
    nothingLoaded_ = false;
    if (previous) notifier_.QueueChanges(*previous, *next);
}

}  // namespace zusim
