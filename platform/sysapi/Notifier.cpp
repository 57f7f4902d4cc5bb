/*
 * Keeps a table of registrations and a queue of deliveries, both guarded by mutex_, and runs the
 * thread that turns queued deliveries into Notify calls. Fire and QueueChanges append to the
 * queue; Run takes the front entry through DeliverNext, which drops the lock around the call to
 * the sink. Whatever ends a registration goes through TakeWhere and WaitOut under the lock, then
 * ReleaseSinks without it. The delivery thread, WaitOut and WaitIdle all sleep on changed_ with
 * different conditions, hence notify_all everywhere.
 */
#include "platform/sysapi/Notifier.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "platform/common/ComRef.h"
#include "platform/sysapi/SimControl.h"
#include "platform/sysapi/StringEnumerator.h"

namespace zusim {

Notifier::~Notifier()
{
    std::size_t abandoned = 0;
    for (const RegistrationPtr& registration : table_) {
        if (!registration->sink) continue;
        registration->sink->Abandon();
        ++abandoned;
    }
    if (abandoned != 0)
        std::fprintf(stderr,
                     "zusysapi: unloaded with %zu registrations still active; their sinks were not "
                     "released\n",
                     abandoned);
}

void Notifier::Start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    // Each thread carries its own number, so one that was stopped but is still inside a Notify
    // cannot mistake a restart for its own run: Start gives 1, Stop makes it 2, the next Start 3,
    // and the old thread sees 3 != 1 and returns.
    const uint64_t generation = ++generation_;
    thread_ = std::thread(&Notifier::Run, this, generation);
}

std::thread Notifier::Stop() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    // A Notify under way is no longer in the queue, so clearing does not affect it. Emptying the
    // queue can also satisfy WaitIdle, which the notify_all below wakes.
    queue_.clear();
    changed_.notify_all();
    return std::move(thread_);
}

void Notifier::Register(const void* framework, const std::wstring& target,
                        IksSysNotificationHandler* sink, void* context)
{
    // Built before the lock and before the table changes, so a failed allocation leaves the
    // earlier registration in place.
    auto registration = std::make_shared<Registration>(framework, target,
                                                       std::make_unique<HeldSink>(sink), context);
    std::unique_lock<std::mutex> lock(mutex_);
    // With room reserved, the push_back below cannot throw; otherwise the old registration could
    // be gone with no new one in its place.
    table_.reserve(table_.size() + 1);
    const auto replaced = TakeWhere(
        [&](const Registration& r) { return r.framework == framework && r.target == target; });
    table_.push_back(std::move(registration));
    WaitOut(lock, replaced);
    lock.unlock();
    ReleaseSinks(replaced);
}

bool Notifier::Unregister(const void* framework, const std::wstring& target)
{
    // Register replaces an equal pair, so at most one entry matches.
    return End([&](const Registration& r) {
               return r.framework == framework && r.target == target;
           }) != 0;
}

std::size_t Notifier::EndAllOf(const void* framework)
{
    return End([&](const Registration& r) { return r.framework == framework; });
}

std::size_t Notifier::EndAll()
{
    return End([](const Registration&) { return true; });
}

std::size_t Notifier::End(const Match& match)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ended = TakeWhere(match);
    WaitOut(lock, ended);
    lock.unlock();
    ReleaseSinks(ended);
    return ended.size();
}

std::vector<Notifier::RegistrationPtr> Notifier::TakeWhere(const Match& match)
{
    std::vector<RegistrationPtr> taken;
    // Collecting may throw, so it is finished before the first ended flag is set. Deliveries
    // already queued for these registrations stay in queue_; DeliverNext drops them when it sees
    // the flag.
    for (const RegistrationPtr& registration : table_)
        if (match(*registration)) taken.push_back(registration);
    for (const RegistrationPtr& registration : taken) registration->ended = true;
    table_.erase(std::remove_if(table_.begin(), table_.end(),
                                [](const RegistrationPtr& r) { return r->ended; }),
                 table_.end());
    return taken;
}

void Notifier::WaitOut(std::unique_lock<std::mutex>& lock,
                       const std::vector<RegistrationPtr>& ended)
{
    for (const RegistrationPtr& registration : ended) {
        if (!registration->inFlight) continue;
        // Only this thread can clear inFlight, after the Notify it is now inside returns, so
        // waiting here would never end.
        if (registration->deliveringThread == std::this_thread::get_id()) {
            registration->releaseAfterDelivery = true;
            continue;
        }
        ++endsWaiting_;
        // The wait gives up mutex_, so table_ may change meanwhile. The loop stays valid because
        // ended is the caller's own list of shared pointers.
        changed_.wait(lock, [&] { return !registration->inFlight; });
        --endsWaiting_;
    }
}

void Notifier::ReleaseSinks(const std::vector<RegistrationPtr>& ended) noexcept
{
    // Nothing else touches an ended registration's sink once its Notify is
    // over, except the delivery thread for one it must release itself.
    for (const RegistrationPtr& registration : ended)
        if (!registration->releaseAfterDelivery) registration->sink.reset();
}

std::size_t Notifier::Fire(const std::wstring& target, int32_t eventKind,
                           const std::vector<std::wstring>& names)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t queued = 0;
    for (const RegistrationPtr& registration : table_) {
        if (registration->target != target) continue;
        // The delivery shares ownership of the registration, which therefore outlives its removal
        // from table_, and has its own copy of the names, because Deliver moves them out.
        queue_.push_back(Delivery{registration, eventKind, names});
        ++queued;
    }
    changed_.notify_all();
    return queued;
}

void Notifier::QueueChanges(const Inventory& before, const Inventory& after)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const RegistrationPtr& registration : table_) {
        auto names = after.ChangedSince(before, registration->target);
        if (!names.empty())
            queue_.push_back(Delivery{registration, ZUSIM_EVENT_ITEMS_CHANGED, std::move(names)});
    }
    changed_.notify_all();
}

bool Notifier::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // DeliverNext pops the queue and raises busy_ without releasing the lock in between, so a
    // delivery being taken up is never mistaken for idle.
    return changed_.wait_for(lock, timeout, [&] { return queue_.empty() && busy_ == 0; });
}

Notifier::Stats Notifier::GetStats() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Stats{table_.size(), delivered_, lastStatus_, endsWaiting_};
}

void Notifier::ResetStats() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    delivered_ = 0;
    lastStatus_ = 0;
}

void Notifier::Run(uint64_t generation) noexcept
{
    // Named so that tests can tell the library's threads from everyone else's.
    pthread_setname_np(pthread_self(), "zusim-notify");
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return generation_ != generation || !queue_.empty(); });
            // Tested before the queue, so a stopped thread takes up nothing more, even if a later
            // Start has new deliveries waiting.
            if (generation_ != generation) return;
            DeliverNext(lock);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zusysapi: the notification thread stopped: %s\n", error.what());
    }
}

void Notifier::DeliverNext(std::unique_lock<std::mutex>& lock)
{
    Delivery delivery = std::move(queue_.front());
    queue_.pop_front();
    Registration& registration = *delivery.registration;
    if (registration.ended) {
        changed_.notify_all();
        return;
    }
    // Set under the same hold of the lock as the test of ended: an end either came first and the
    // delivery was dropped, or comes later, sees inFlight and waits.
    registration.inFlight = true;
    registration.deliveringThread = std::this_thread::get_id();
    ++busy_;
    IksSysNotificationHandler* sink = registration.sink->get();
    void* context = registration.context;
    lock.unlock();
    const int32_t status = Deliver(sink, context, delivery);
    lock.lock();
    registration.inFlight = false;
    --busy_;
    ++delivered_;
    lastStatus_ = status;
    std::unique_ptr<HeldSink> late;
    // Moved out under the lock but destroyed after unlocking, since giving back the sink runs
    // foreign code that may call into the library. Run expects the lock held again on return.
    if (registration.releaseAfterDelivery) late = std::move(registration.sink);
    changed_.notify_all();
    if (!late) return;
    lock.unlock();
    late.reset();
    lock.lock();
}

int32_t Notifier::Deliver(IksSysNotificationHandler* sink, void* context,
                          Delivery& delivery) noexcept
{
    // Whatever throws in here becomes a status, so DeliverNext always gets to clear inFlight and
    // lower busy_; otherwise WaitOut and WaitIdle would wait for a delivery that is already over.
    try {
        gate_.Pass();
        platform::ComRef<StringEnumerator> names =
            StringEnumerator::Create(std::move(delivery.names));
        return sink->Notify(context, delivery.eventKind, names.get());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zusysapi: out of memory while delivering a notification\n");
        return zusys::kOutOfMemory;
    } catch (...) {
        std::fprintf(stderr, "zusysapi: a Notify call let an exception escape\n");
        return zusys::kUnexpected;
    }
}

}  // namespace zusim
