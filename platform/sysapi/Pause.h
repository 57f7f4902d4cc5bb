// The time a call of the library takes, as the inventory gives it: the
// calling thread sleeps for the whole of it. Nothing cuts it short, a
// signal's interruption included, so that a replay is as slow as the system
// it stands for. Any thread.
#pragma once

#include <cstdint>

namespace zusim {

void Pause(uint32_t milliseconds) noexcept;

}  // namespace zusim
