/*
 * Polls a condition about once a millisecond, testing it before the clock so that one already true
 * succeeds without sleeping.
 */
#include "Eventually.h"

#include <thread>

namespace horlotest {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds failsafe)
{
    const auto deadline = std::chrono::steady_clock::now() + failsafe;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace horlotest
