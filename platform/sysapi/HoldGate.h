// Holds calls at one point inside the library while a test keeps the gate
// closed, so that "a call is under way at that point" is a state a test can
// produce and wait for. The library has one gate for searches and one for
// notification deliveries. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zusim {

class HoldGate {
public:
    void Close() noexcept;
    // Releases every held call.
    void Open() noexcept;
    // Returns at once while the gate is open; otherwise waits until it opens.
    void Pass();
    // Whether at least count calls are held by the end of timeout.
    bool WaitHeld(uint32_t count, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    uint64_t openings_ = 0;
    uint32_t held_ = 0;
};

}  // namespace zusim
