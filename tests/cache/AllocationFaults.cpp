/*
 * Replaces the program's operator new and delete with forms that use malloc and free and can fail
 * on request or overwrite what is freed. Each operator new hands its return address down to
 * Allocate, where FailsNow asks the module's countdown first, shared by the threads other than the
 * arming one, and then the calling thread's own. The nothrow forms first use up a one-shot flag
 * that belongs to no thread. A test arms a failure, runs the code and then reads the matching
 * failed flag.
 */
#include "AllocationFaults.h"

#include <link.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace horlotest {
namespace {

// With 3, two allocations succeed and the third fails; at 0 it is disarmed, so one arming gives
// one failure.
thread_local unsigned countdown = 0;
thread_local bool failed = false;
std::atomic<int> scribblers{0};
std::atomic<bool> nothrowArmed{false};
std::atomic<bool> nothrowFailed{false};

// A byte that makes any pointer read from the block invalid.
constexpr int kScribble = 0xA5;

// The executable segment of one module, and the thread that armed it.
std::atomic<uintptr_t> moduleBegin{0};
std::atomic<uintptr_t> moduleEnd{0};
std::atomic<pthread_t> moduleArmer{};
std::atomic<unsigned> moduleCountdown{0};
std::atomic<bool> moduleFailed{false};

struct Segment {
    uintptr_t address;
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

int FindCodeSegment(dl_phdr_info* info, size_t, void* data)
{
    Segment& segment = *static_cast<Segment*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        // dlpi_addr is the module's load offset, which turns the header's address into a run-time
        // one.
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        if (segment.address >= begin && segment.address < begin + header.p_memsz) {
            segment.begin = begin;
            segment.end = begin + header.p_memsz;
            return 1;
        }
    }
    return 0;
}

bool FailsForModule(const void* caller) noexcept
{
    if (moduleCountdown.load() == 0 || pthread_equal(pthread_self(), moduleArmer.load()) != 0)
        return false;
    const auto address = reinterpret_cast<uintptr_t>(caller);
    if (address < moduleBegin.load() || address >= moduleEnd.load()) return false;
    // Threads may allocate at once, so each takes its own number; a failed exchange reloads left.
    // Only the thread that moves the count from 1 to 0 fails, and the test for 0 keeps the
    // unsigned count from wrapping.
    unsigned left = moduleCountdown.load();
    do {
        if (left == 0) return false;
    } while (!moduleCountdown.compare_exchange_weak(left, left - 1));
    if (left != 1) return false;
    moduleFailed.store(true);
    return true;
}

bool FailsNow(const void* caller) noexcept
{
    if (FailsForModule(caller)) return true;
    if (countdown == 0 || --countdown != 0) return false;
    failed = true;
    return true;
}

void* Allocate(std::size_t size, const void* caller) noexcept
{
    if (FailsNow(caller)) return nullptr;
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateNothrow(std::size_t size, const void* caller) noexcept
{
    if (nothrowArmed.exchange(false)) {
        nothrowFailed.store(true);
        return nullptr;
    }
    return Allocate(size, caller);
}

void* AllocateOrThrow(std::size_t size, const void* caller)
{
    void* block = Allocate(size, caller);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void Free(void* block) noexcept
{
    if (block == nullptr) return;
    if (scribblers.load() != 0) std::memset(block, kScribble, malloc_usable_size(block));
    std::free(block);
}

}  // namespace

void FailAllocationOnThisThread(unsigned n)
{
    countdown = n;
    failed = false;
}

bool AllocationFailedOnThisThread()
{
    return failed;
}

void FailNextNothrowAllocation()
{
    nothrowFailed.store(false);
    nothrowArmed.store(true);
}

bool NothrowAllocationFailed()
{
    return nothrowFailed.load();
}

void FailAllocationFromModuleOnOtherThreads(const void* code, unsigned n)
{
    // Disarmed first and armed last, so that no thread counts against a half-written range. If no
    // module holds code, the range stays 0 to 0 and matches no caller.
    moduleCountdown.store(0);
    Segment segment{reinterpret_cast<uintptr_t>(code)};
    dl_iterate_phdr(FindCodeSegment, &segment);
    moduleBegin.store(segment.begin);
    moduleEnd.store(segment.end);
    moduleArmer.store(pthread_self());
    moduleFailed.store(false);
    moduleCountdown.store(n);
}

bool AllocationFromModuleFailed()
{
    return moduleFailed.load();
}

ScribbleOnFree::ScribbleOnFree()
{
    ++scribblers;
}

ScribbleOnFree::~ScribbleOnFree()
{
    --scribblers;
}

}  // namespace horlotest

void* operator new(std::size_t size)
{
    // Taken in the operator itself: one call further down, the address would lie in this program
    // and not in the module that allocates.
    return horlotest::AllocateOrThrow(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size)
{
    return horlotest::AllocateOrThrow(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return horlotest::AllocateNothrow(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return horlotest::AllocateNothrow(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept
{
    horlotest::Free(block);
}
void operator delete[](void* block) noexcept
{
    horlotest::Free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    horlotest::Free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    horlotest::Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    horlotest::Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    horlotest::Free(block);
}
