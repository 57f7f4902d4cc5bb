/*
 * Reads the current processor and the old mask, narrows the mask to that processor, and restores
 * the old one only if narrowing succeeded.
 */
#include "bench/SameCpu.h"

namespace benchcpu {

SameCpu::SameCpu() noexcept
{
    const int cpu = sched_getcpu();
    if (cpu < 0 || sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

SameCpu::~SameCpu()
{
    if (pinned_) static_cast<void>(sched_setaffinity(0, sizeof before_, &before_));
}

}  // namespace benchcpu
