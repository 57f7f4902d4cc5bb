// Registrations for change notifications, and the delivery of Notify calls.
//
// A registration is one (framework, target) pair with the library's own
// reference to the sink (HeldSink) and the caller's context. Notify calls are
// made only on the delivery thread, one at a time, in the order they were
// queued; no lock of the library is held during a Notify, so a Notify may
// call into the library.
//
// Ending a registration (Unregister, EndAllOf, EndAll, or replacement by a new
// Register for the same framework and target) removes it at once, so that no
// Notify starts for it afterwards; then the call waits for the Notify under
// way for it to return and gives the sink reference back, outside every lock,
// before it returns. The one exception is an end called from inside that very
// Notify, which cannot wait for itself: the sink is then given back on the
// delivery thread as soon as the Notify returns.
//
// Every delivery passes the gate just before its Notify. One held there is
// under way: ending its registration waits for it, and the notifier is not
// idle.
//
// Start and Stop bracket the delivery thread: Stop hands the thread over and
// the caller joins it (a Notify under way runs to its end first).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sysapi/HeldSink.h"
#include "platform/sysapi/HoldGate.h"
#include "platform/sysapi/Inventory.h"
#include "sysapi/SysApi.h"

namespace zusim {

class Notifier {
public:
    struct Stats {
        uint64_t active;
        uint64_t delivered;
        int32_t lastStatus;
        uint32_t endsWaiting;
    };

    Notifier() = default;
    // Sinks still held are abandoned, not released: at unload the code behind
    // them may be gone.
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Starts the delivery thread unless it runs. Throws std::system_error.
    void Start();
    // Asks the delivery thread to end after the Notify under way, drops what
    // is queued, and hands the thread over (empty when none runs).
    std::thread Stop() noexcept;

    // Registers sink for (framework, target), replacing an earlier
    // registration of the pair. Throws std::bad_alloc before changing
    // anything.
    void Register(const void* framework, const std::wstring& target,
                  IksSysNotificationHandler* sink, void* context);
    // Whether a registration of (framework, target) was ended.
    bool Unregister(const void* framework, const std::wstring& target);
    // Number of registrations ended.
    std::size_t EndAllOf(const void* framework);
    std::size_t EndAll();

    // Queues a Notify for each registration of exactly target; their number.
    std::size_t Fire(const std::wstring& target, int32_t eventKind,
                     const std::vector<std::wstring>& names);
    // Queues a Notify for each registration whose target's items differ
    // between before and after, with the names of the changed items.
    void QueueChanges(const Inventory& before, const Inventory& after);
    // Whether nothing is queued or under way by the end of timeout.
    bool WaitIdle(std::chrono::milliseconds timeout);

    HoldGate& Gate() noexcept { return gate_; }

    Stats GetStats() const noexcept;
    void ResetStats() noexcept;

private:
    struct Registration {
        Registration(const void* framework, std::wstring target, std::unique_ptr<HeldSink> sink,
                     void* context)
            : framework(framework),
              target(std::move(target)),
              sink(std::move(sink)),
              context(context)
        {
        }

        const void* framework;
        std::wstring target;
        std::unique_ptr<HeldSink> sink;
        void* context;
        bool ended = false;
        bool inFlight = false;
        bool releaseAfterDelivery = false;
        std::thread::id deliveringThread;
    };
    using RegistrationPtr = std::shared_ptr<Registration>;
    using Match = std::function<bool(const Registration&)>;

    struct Delivery {
        RegistrationPtr registration;
        int32_t eventKind;
        std::vector<std::wstring> names;
    };

    std::size_t End(const Match& match);
    // Removes and marks the matching registrations; throws before changing
    // anything. mutex_ held.
    std::vector<RegistrationPtr> TakeWhere(const Match& match);
    // Waits for the Notify under way for each of them. mutex_ held.
    void WaitOut(std::unique_lock<std::mutex>& lock, const std::vector<RegistrationPtr>& ended);
    // Gives the sinks back. mutex_ not held.
    static void ReleaseSinks(const std::vector<RegistrationPtr>& ended) noexcept;

    void Run(uint64_t generation) noexcept;
    void DeliverNext(std::unique_lock<std::mutex>& lock);
    int32_t Deliver(IksSysNotificationHandler* sink, void* context, Delivery& delivery) noexcept;

    HoldGate gate_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RegistrationPtr> table_;
    std::deque<Delivery> queue_;
    uint32_t busy_ = 0;
    uint64_t generation_ = 0;
    std::thread thread_;
    uint64_t delivered_ = 0;
    int32_t lastStatus_ = 0;
    uint32_t endsWaiting_ = 0;
};

}  // namespace zusim
