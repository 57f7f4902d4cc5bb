/*
 * Replaces the process's malloc family and operator new and delete, so that a test can count the
 * allocations made on the plug-in's behalf and make a chosen one fail. Each exported function
 * passes its caller's return address down; Fails() has CodeMap attribute it, and what is not to
 * fail goes on to the next allocator, which Resolved() looks up once. Until that lookup is done,
 * the thread doing it is served from a static buffer. Start() is what turns counting on, and
 * FailAt() only picks the ordinal and restarts the count, so a failure needs both. The counters
 * are shared by all threads; the recursion depth and the plug-in mark belong to each thread.
 */
#include "AllocationFaults.h"

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "CodeMap.h"

namespace horlotest {
namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> seen{0};
// Ordinals start at 1, so 0 fails nothing.
std::atomic<uint64_t> failAt{0};
std::atomic<bool> fired{false};
std::atomic<bool> newFailedOnPluginThread{false};
thread_local bool onPluginThread = false;
std::atomic<FreeObserver> freeObserver{nullptr};

// Set while this thread is inside the interposer: what the interposer itself
// allocates (the unwinder, the symbol lookup) is passed on uncounted.
thread_local int depth = 0;

struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
};

// The allocator next in line (the C library's, or a sanitizer's).
struct Real {
    void* (*malloc)(size_t);
    void* (*calloc)(size_t, size_t);
    void* (*realloc)(void*, size_t);
    void (*free)(void*);
    void* (*alignedAlloc)(size_t, size_t);
    size_t (*usableSize)(void*);
    // A sanitizer's allocator checks uses after free itself; only the C
    // library's blocks are overwritten.
    bool scribbles;
};

// Plain fields, written by the one thread that wins the lookup and published to the others through
// resolution.
Real real;
std::atomic<int> resolution{0};  // 0 not begun, 1 under way, 2 done
thread_local bool resolvingHere = false;

// Serves what the symbol lookup allocates before the real functions are
// known. Each block starts with its size; blocks are never reused.
alignas(std::max_align_t) unsigned char bootstrap[65536];
std::atomic<size_t> bootstrapUsed{0};
// A whole alignment unit, though only a size_t is stored in it, so that the bytes after the header
// are aligned for any ordinary type.
constexpr size_t kHeader = alignof(std::max_align_t);

bool FromBootstrap(const void* block)
{
    const auto* byte = static_cast<const unsigned char*>(block);
    return byte >= bootstrap && byte < bootstrap + sizeof bootstrap;
}

void* BootstrapAllocate(size_t size)
{
    // Header plus the size rounded up to whole units: with a unit of 16, a request for 20 bytes
    // takes 16 + 32 = 48. Keeping every claim a multiple of the unit keeps the next block aligned.
    const size_t rounded = kHeader + ((size + kHeader - 1) / kHeader) * kHeader;
    const size_t offset = bootstrapUsed.fetch_add(rounded);
    if (offset + rounded > sizeof bootstrap) return nullptr;
    unsigned char* block = bootstrap + offset;
    std::memcpy(block, &size, sizeof size);
    // Zeroed for every caller, which is what lets Calloc() use this too.
    return std::memset(block + kHeader, 0, size);
}

size_t BootstrapSize(const void* block)
{
    size_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - kHeader, sizeof size);
    return size;
}

template <class Fn>
Fn Lookup(const char* name)
{
    // RTLD_NEXT skips the definitions in this object; a default lookup could find them again and
    // recurse.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Null while this very thread is looking the functions up.
const Real* Resolved()
{
    // The acquire pairs with the release store below, so a thread that sees 2 also sees every
    // pointer in real.
    if (resolution.load(std::memory_order_acquire) == 2) return &real;
    // dlsym may allocate and come back here on the same thread. Waiting for state 2 would then
    // never end, so the caller gets null and uses the static buffer.
    if (resolvingHere) return nullptr;
    int expected = 0;
    if (resolution.compare_exchange_strong(expected, 1)) {
        resolvingHere = true;
        real.malloc = Lookup<void* (*)(size_t)>("malloc");
        real.calloc = Lookup<void* (*)(size_t, size_t)>("calloc");
        real.realloc = Lookup<void* (*)(void*, size_t)>("realloc");
        real.free = Lookup<void (*)(void*)>("free");
        real.alignedAlloc = Lookup<void* (*)(size_t, size_t)>("aligned_alloc");
        real.usableSize = Lookup<size_t (*)(void*)>("malloc_usable_size");
        Dl_info where{};
        // Decided by the file that free was found in: a path such as ".../libc.so.6" contains
        // "/libc.", a sanitizer's runtime does not.
        real.scribbles = dladdr(reinterpret_cast<void*>(real.free), &where) != 0 &&
                         where.dli_fname != nullptr &&
                         std::strstr(where.dli_fname, "/libc.") != nullptr;
        resolvingHere = false;
        resolution.store(2, std::memory_order_release);
        return &real;
    }
    while (resolution.load(std::memory_order_acquire) != 2) sched_yield();
    return &real;
}

// Whether the allocation asked for by the code at returnAddress is counted
// and is the one to fail.
bool Fails(const void* returnAddress)
{
    if (depth > 0 || !counting.load(std::memory_order_relaxed)) return false;
    // Has to come before Behalf(): an allocation made while attributing the caller would otherwise
    // enter here again without end.
    const DepthGuard inside;
    if (CodeMap::Behalf(returnAddress) != Module::Plugin) return false;
    // The counter goes up before the comparison, so the first plug-in allocation is number 1. Only
    // an exact match fails; the allocations after it succeed again.
    const uint64_t ordinal = seen.fetch_add(1) + 1;
    if (ordinal != failAt.load()) return false;
    fired.store(true);
    return true;
}

void* Malloc(size_t size, const void* returnAddress)
{
    if (Fails(returnAddress)) return nullptr;
    const Real* next = Resolved();
    return next != nullptr ? next->malloc(size) : BootstrapAllocate(size);
}

void* Calloc(size_t count, size_t size, const void* returnAddress)
{
    if (Fails(returnAddress)) return nullptr;
    const Real* next = Resolved();
    if (next != nullptr) return next->calloc(count, size);
    // The next allocator's calloc checks this product itself; the static buffer needs the check
    // made here.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return BootstrapAllocate(count * size);
}

void* Realloc(void* block, size_t size, const void* returnAddress)
{
    // A size of 0 is not a request for memory, so it is neither counted nor failed.
    if (size != 0 && Fails(returnAddress)) return nullptr;
    const Real* next = Resolved();
    if (next == nullptr) return nullptr;
    // The next allocator does not know blocks from the static buffer, so they are moved by hand. A
    // null block is not one of them and goes on to the real realloc.
    if (!FromBootstrap(block)) return next->realloc(block, size);
    void* moved = next->malloc(size);
    // The stored size limits the copy: growing a block from 24 to 100 bytes copies 24, shrinking
    // it to 10 copies 10.
    if (moved != nullptr) std::memcpy(moved, block, std::min(size, BootstrapSize(block)));
    return moved;
}

// Freed blocks are overwritten, so that a use after the free goes wrong also
// without a sanitizer.
constexpr unsigned char kScribble = 0xA5;

void Free(void* block)
{
    // Blocks from the static buffer do not belong to the next allocator and simply stay where they
    // are.
    if (block == nullptr || FromBootstrap(block)) return;
    // Called while the block is still allocated and its contents are intact, before the
    // overwriting below.
    if (FreeObserver observer = freeObserver.load(std::memory_order_relaxed)) observer(block);
    const Real* next = Resolved();
    if (next == nullptr) return;  // freed while the functions are looked up: kept
    // Covers the usable size, which may exceed what was asked for, and has to happen before the
    // block is given back.
    if (next->scribbles) std::memset(block, kScribble, next->usableSize(block));
    next->free(block);
}

void* AlignedNew(size_t size, std::align_val_t alignment, const void* returnAddress)
{
    if (Fails(returnAddress)) return nullptr;
    const size_t align = static_cast<size_t>(alignment);
    // aligned_alloc expects a multiple of the alignment: 100 bytes at 64 become 128. A size of 0
    // asks for one full unit, since a null answer would be taken for a failed new.
    const size_t rounded = ((size + align - 1) / align) * align;
    return Resolved()->alignedAlloc(align, rounded == 0 ? align : rounded);
}

// operator new failing, thrown or answered as null to the nothrow form.
void* NoteFailedNew(void* block) noexcept
{
    // Any null is noted, whether injected or a real shortage, but only on threads that marked
    // themselves.
    if (block == nullptr && onPluginThread) newFailedOnPluginThread.store(true);
    return block;
}

void* ThrowingNew(void* block)
{
    if (NoteFailedNew(block) != nullptr) return block;
    throw std::bad_alloc();
}

}  // namespace

void AllocationFaults::Start()
{
    seen.store(0);
    counting.store(true);
}

// Clears the results of the previous run before arming the next ordinal, so Fired() and
// NewFailedOnPluginThread() speak of this run alone.
void AllocationFaults::FailAt(uint64_t ordinal)
{
    fired.store(false);
    newFailedOnPluginThread.store(false);
    seen.store(0);
    failAt.store(ordinal);
}

uint64_t AllocationFaults::Count()
{
    return seen.load();
}

bool AllocationFaults::Fired()
{
    return fired.load();
}

// Marks the calling thread only, and nothing here takes the mark back, so it lasts as long as the
// thread.
void AllocationFaults::MarkPluginThread()
{
    onPluginThread = true;
}

bool AllocationFaults::NewFailedOnPluginThread()
{
    return newFailedOnPluginThread.load();
}

// Null removes the observer. It runs inside free() on whichever thread is freeing, so an observer
// that frees memory itself is entered again.
void ObserveFrees(FreeObserver observer)
{
    freeObserver.store(observer);
}

}  // namespace horlotest

using horlotest::AlignedNew;
using horlotest::Calloc;
using horlotest::Free;
using horlotest::Malloc;
using horlotest::NoteFailedNew;
using horlotest::Realloc;
using horlotest::ThrowingNew;

// A macro because it must expand in the exported function itself: one call deeper, the return
// address would point into this file instead of at the code that asked for memory.
#define HORLO_CALLER __builtin_return_address(0)
#define HORLO_EXPORT __attribute__((visibility("default")))

extern "C" {

HORLO_EXPORT void* malloc(size_t size)
{
    return Malloc(size, HORLO_CALLER);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
HORLO_EXPORT void* calloc(size_t count, size_t size)
{
    return Calloc(count, size, HORLO_CALLER);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
HORLO_EXPORT void* realloc(void* block, size_t size)
{
    return Realloc(block, size, HORLO_CALLER);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
HORLO_EXPORT void free(void* block)
{
    Free(block);
}

}  // extern "C"

// Calls Malloc() with its own caller's address. A library operator new that went through malloc
// would make every new look like a request from the C++ library.
HORLO_EXPORT void* operator new(size_t size)
{
    return ThrowingNew(Malloc(size, HORLO_CALLER));
}
HORLO_EXPORT void* operator new[](size_t size)
{
    return ThrowingNew(Malloc(size, HORLO_CALLER));
}
// The nothrow forms hand a failure back as null, but still note it for NewFailedOnPluginThread().
HORLO_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NoteFailedNew(Malloc(size, HORLO_CALLER));
}
HORLO_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NoteFailedNew(Malloc(size, HORLO_CALLER));
}
HORLO_EXPORT void* operator new(size_t size, std::align_val_t alignment)
{
    return ThrowingNew(AlignedNew(size, alignment, HORLO_CALLER));
}
HORLO_EXPORT void* operator new[](size_t size, std::align_val_t alignment)
{
    return ThrowingNew(AlignedNew(size, alignment, HORLO_CALLER));
}
HORLO_EXPORT void* operator new(size_t size, std::align_val_t alignment,
                                const std::nothrow_t&) noexcept
{
    return NoteFailedNew(AlignedNew(size, alignment, HORLO_CALLER));
}
HORLO_EXPORT void* operator new[](size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept
{
    return NoteFailedNew(AlignedNew(size, alignment, HORLO_CALLER));
}

// Every form of delete ends in Free(), whatever size or alignment it is given, because plain and
// aligned blocks alike come from the next allocator and go back through its free.
HORLO_EXPORT void operator delete(void* block) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete(void* block, size_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block, size_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete(void* block, std::align_val_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block, std::align_val_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(block);
}
HORLO_EXPORT void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(block);
}
