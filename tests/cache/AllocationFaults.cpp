#include "AllocationFaults.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace horlotest {
namespace {

thread_local unsigned countdown = 0;
thread_local bool failed = false;
std::atomic<int> scribblers{0};
std::atomic<bool> nothrowArmed{false};
std::atomic<bool> nothrowFailed{false};

// A byte that makes any pointer read from the block invalid.
constexpr int kScribble = 0xA5;

bool FailsNow() noexcept
{
    if (countdown == 0 || --countdown != 0) return false;
    failed = true;
    return true;
}

void* Allocate(std::size_t size) noexcept
{
    if (FailsNow()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateNothrow(std::size_t size) noexcept
{
    if (nothrowArmed.exchange(false)) {
        nothrowFailed.store(true);
        return nullptr;
    }
    return Allocate(size);
}

void* AllocateOrThrow(std::size_t size)
{
    void* block = Allocate(size);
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
    return horlotest::AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return horlotest::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return horlotest::AllocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return horlotest::AllocateNothrow(size);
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
