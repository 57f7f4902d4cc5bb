// Polling for a condition that another thread makes true. Any thread may
// call; it sleeps between polls.
#pragma once

#include <chrono>
#include <functional>

namespace horlotest {

// Polls until condition holds; false once failsafe has passed first.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds failsafe = std::chrono::seconds(60));

}  // namespace horlotest
