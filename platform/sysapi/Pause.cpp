#include "platform/sysapi/Pause.h"

#include <chrono>
#include <thread>

namespace zusim {

void Pause(uint32_t milliseconds) noexcept
{
    // The C++ library resumes a sleep that a signal interrupts.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zusim
