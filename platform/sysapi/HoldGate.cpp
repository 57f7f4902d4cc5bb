#include "platform/sysapi/HoldGate.h"

namespace zusim {

void HoldGate::Close() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

void HoldGate::Open() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    ++openings_;
    changed_.notify_all();
}

void HoldGate::Pass()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!closed_) return;
    // A call held at one opening goes on even if the gate closes again
    // before it wakes.
    const uint64_t opening = openings_;
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return openings_ != opening; });
    --held_;
}

bool HoldGate::WaitHeld(uint32_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

}  // namespace zusim
