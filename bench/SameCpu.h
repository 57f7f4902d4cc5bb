// Keeps the calling thread, and every thread it starts while this lives, on
// the processor it is running on now; the earlier affinity comes back on
// destruction. A thread started meanwhile inherits the one-processor mask, so
// that what it leaves in the caches is where the next timed call finds it,
// whichever processor the scheduler would otherwise have chosen.
// Only for the thread that made it.
#pragma once

#include <sched.h>

namespace benchcpu {

class SameCpu {
public:
    SameCpu() noexcept;
    ~SameCpu();
    SameCpu(const SameCpu&) = delete;
    SameCpu& operator=(const SameCpu&) = delete;

    // False when the affinity could not be read or set: the thread then runs
    // where it did.
    bool Pinned() const noexcept { return pinned_; }

private:
    cpu_set_t before_{};
    bool pinned_ = false;
};

}  // namespace benchcpu
