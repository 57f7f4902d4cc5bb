#include "platform/sysapi/Pause.h"

#include <chrono>
#include <thread>

namespace zusim {

void Pause(uint32_t milliseconds) noexcept
{
    if (milliseconds == 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // sleep_until may wake early on an interrupted sleep; the deadline holds.
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace zusim
