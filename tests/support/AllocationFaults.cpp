#include "AllocationFaults.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "CodeMap.h"

// Part of every sanitizer runtime's allocator interface; absent without one.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the runtime's name
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace horlotest {
namespace {

// Failing by count on the calling thread.
thread_local unsigned threadCountdown = 0;
thread_local bool threadFailed = false;

std::atomic<bool> nothrowArmed{false};
std::atomic<bool> nothrowFailed{false};

// The executable segment of one module, and the thread that armed it.
std::atomic<uintptr_t> moduleBegin{0};
std::atomic<uintptr_t> moduleEnd{0};
std::atomic<pthread_t> moduleArmer{};
std::atomic<unsigned> moduleCountdown{0};
std::atomic<bool> moduleFailed{false};

// Counting and failing on the plug-in's behalf.
std::atomic<bool> counting{false};
std::atomic<uint64_t> seen{0};
std::atomic<uint64_t> failAt{0};
std::atomic<bool> fired{false};
std::atomic<bool> newFailedOnPluginThread{false};

// Usable sizes, the same measure for a block when it comes and when it goes.
std::atomic<size_t> bytesInUse{0};

std::atomic<FreeObserver> freeObserver{nullptr};
std::atomic<int> scribblers{0};

// Set while this thread is inside the interposer: what the interposer itself
// allocates (the unwinder, the symbol lookup) is passed on uncounted.
thread_local int depth = 0;

struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
};

enum class Kind { C, New };

// The allocator next in line (the C library's, or a sanitizer's).
struct Real {
    void* (*malloc)(size_t);
    void* (*calloc)(size_t, size_t);
    void* (*realloc)(void*, size_t);
    void (*free)(void*);
    void* (*alignedAlloc)(size_t, size_t);
    void* (*memalign)(size_t, size_t);
    size_t (*usableSize)(void*);
    // A sanitizer's allocator keeps its own books (uses after free, bytes
    // in use); only the C library's blocks are overwritten and counted here.
    bool plain;
};

Real real;
std::atomic<int> resolution{0};  // 0 not begun, 1 under way, 2 done
thread_local bool resolvingHere = false;

// Serves what the symbol lookup allocates before the real functions are
// known. Each block starts with its size; blocks are never reused.
alignas(std::max_align_t) unsigned char bootstrap[65536];
std::atomic<size_t> bootstrapUsed{0};
constexpr size_t kHeader = alignof(std::max_align_t);

bool FromBootstrap(const void* block)
{
    const auto* byte = static_cast<const unsigned char*>(block);
    return byte >= bootstrap && byte < bootstrap + sizeof bootstrap;
}

void* BootstrapAllocate(size_t size)
{
    const size_t rounded = kHeader + ((size + kHeader - 1) / kHeader) * kHeader;
    const size_t offset = bootstrapUsed.fetch_add(rounded);
    if (offset + rounded > sizeof bootstrap) return nullptr;
    unsigned char* block = bootstrap + offset;
    std::memcpy(block, &size, sizeof size);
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
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Null while this very thread is looking the functions up.
const Real* Resolved()
{
    if (resolution.load(std::memory_order_acquire) == 2) return &real;
    if (resolvingHere) return nullptr;
    int expected = 0;
    if (resolution.compare_exchange_strong(expected, 1)) {
        resolvingHere = true;
        real.malloc = Lookup<void* (*)(size_t)>("malloc");
        real.calloc = Lookup<void* (*)(size_t, size_t)>("calloc");
        real.realloc = Lookup<void* (*)(void*, size_t)>("realloc");
        real.free = Lookup<void (*)(void*)>("free");
        real.alignedAlloc = Lookup<void* (*)(size_t, size_t)>("aligned_alloc");
        real.memalign = Lookup<void* (*)(size_t, size_t)>("memalign");
        real.usableSize = Lookup<size_t (*)(void*)>("malloc_usable_size");
        Dl_info where{};
        real.plain = dladdr(reinterpret_cast<void*>(real.free), &where) != 0 &&
                     where.dli_fname != nullptr &&
                     std::strstr(where.dli_fname, "/libc.") != nullptr;
        resolvingHere = false;
        resolution.store(2, std::memory_order_release);
        return &real;
    }
    while (resolution.load(std::memory_order_acquire) != 2) sched_yield();
    return &real;
}

bool FailsForModule(const void* caller) noexcept
{
    if (moduleCountdown.load() == 0 || pthread_equal(pthread_self(), moduleArmer.load()) != 0)
        return false;
    const auto address = reinterpret_cast<uintptr_t>(caller);
    if (address < moduleBegin.load() || address >= moduleEnd.load()) return false;
    unsigned left = moduleCountdown.load();
    do {
        if (left == 0) return false;
    } while (!moduleCountdown.compare_exchange_weak(left, left - 1));
    if (left != 1) return false;
    moduleFailed.store(true);
    return true;
}

bool FailsOnThisThread() noexcept
{
    if (threadCountdown == 0 || --threadCountdown != 0) return false;
    threadFailed = true;
    return true;
}

void* Counted(void* block) noexcept
{
    if (block != nullptr && real.plain)
        bytesInUse.fetch_add(real.usableSize(block), std::memory_order_relaxed);
    return block;
}

// Whether the allocation asked for by the code at returnAddress is counted
// on the plug-in's behalf and is the one to fail.
bool FailsForPlugin(const void* returnAddress)
{
    if (depth > 0 || !counting.load(std::memory_order_relaxed)) return false;
    const DepthGuard inside;
    if (CodeMap::Behalf(returnAddress) != Module::Plugin) return false;
    const uint64_t ordinal = seen.fetch_add(1) + 1;
    if (ordinal != failAt.load()) return false;
    fired.store(true);
    return true;
}

bool Fails(Kind kind, const void* returnAddress)
{
    if (kind == Kind::New && (FailsForModule(returnAddress) || FailsOnThisThread())) return true;
    return FailsForPlugin(returnAddress);
}

void* Malloc(size_t size, const void* returnAddress, Kind kind = Kind::C)
{
    if (Fails(kind, returnAddress)) return nullptr;
    const Real* next = Resolved();
    return next != nullptr ? Counted(next->malloc(size)) : BootstrapAllocate(size);
}

void* Calloc(size_t count, size_t size, const void* returnAddress)
{
    if (Fails(Kind::C, returnAddress)) return nullptr;
    const Real* next = Resolved();
    if (next != nullptr) return Counted(next->calloc(count, size));
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return BootstrapAllocate(count * size);
}

void* Realloc(void* block, size_t size, const void* returnAddress)
{
    if (size != 0 && Fails(Kind::C, returnAddress)) return nullptr;
    const Real* next = Resolved();
    if (next == nullptr) return nullptr;
    if (!FromBootstrap(block)) {
        const size_t before = block != nullptr && next->plain ? next->usableSize(block) : 0;
        void* const moved = next->realloc(block, size);
        if (moved == nullptr && size != 0) return nullptr;  // the old block stays as it was
        bytesInUse.fetch_sub(before, std::memory_order_relaxed);
        return Counted(moved);
    }
    void* moved = Counted(next->malloc(size));
    if (moved != nullptr) std::memcpy(moved, block, std::min(size, BootstrapSize(block)));
    return moved;
}

// A byte that makes any pointer read from a freed block invalid.
constexpr unsigned char kScribble = 0xA5;

void Free(void* block)
{
    if (block == nullptr || FromBootstrap(block)) return;
    if (FreeObserver observer = freeObserver.load(std::memory_order_relaxed)) observer(block);
    const Real* next = Resolved();
    if (next == nullptr) return;  // freed while the functions are looked up: kept
    if (next->plain) {
        const size_t usable = next->usableSize(block);
        bytesInUse.fetch_sub(usable, std::memory_order_relaxed);
        if (scribblers.load(std::memory_order_relaxed) != 0) std::memset(block, kScribble, usable);
    }
    next->free(block);
}

void* AlignedNew(size_t size, std::align_val_t alignment, const void* returnAddress)
{
    if (Fails(Kind::New, returnAddress)) return nullptr;
    const size_t align = static_cast<size_t>(alignment);
    const size_t rounded = ((size + align - 1) / align) * align;
    return Counted(Resolved()->alignedAlloc(align, rounded == 0 ? align : rounded));
}

// The aligned C allocations: counted in bytes, never failed.
void* Memalign(size_t alignment, size_t size)
{
    const Real* next = Resolved();
    return next != nullptr ? Counted(next->memalign(alignment, size)) : nullptr;
}

// operator new failing, thrown or answered as null to the nothrow form.
void* NoteFailedNew(void* block) noexcept
{
    if (block == nullptr && CodeMap::ThreadStartedFor() == Module::Plugin)
        newFailedOnPluginThread.store(true);
    return block;
}

void* New(size_t size, const void* returnAddress)
{
    return NoteFailedNew(Malloc(size, returnAddress, Kind::New));
}

void* NothrowNew(size_t size, const void* returnAddress)
{
    if (nothrowArmed.exchange(false)) {
        nothrowFailed.store(true);
        return nullptr;
    }
    return New(size, returnAddress);
}

void* ThrowingNew(void* block)
{
    if (block != nullptr) return block;
    throw std::bad_alloc();
}

}  // namespace

size_t HeapBytesInUse() noexcept
{
    const Real* next = Resolved();
    if (next != nullptr && next->plain) return bytesInUse.load();
    return __sanitizer_get_current_allocated_bytes != nullptr
               ? __sanitizer_get_current_allocated_bytes()
               : 0;
}

void FailAllocationOnThisThread(unsigned n)
{
    threadCountdown = n;
    threadFailed = false;
}

bool AllocationFailedOnThisThread()
{
    return threadFailed;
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
    moduleCountdown.store(0);
    const CodeMap::Segment segment = CodeMap::CodeSegmentOf(code);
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

void AllocationFaults::Start()
{
    seen.store(0);
    counting.store(true);
}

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

bool AllocationFaults::NewFailedOnPluginThread()
{
    return newFailedOnPluginThread.load();
}

void ObserveFrees(FreeObserver observer)
{
    freeObserver.store(observer);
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

using horlotest::AlignedNew;
using horlotest::Calloc;
using horlotest::Free;
using horlotest::Malloc;
using horlotest::Memalign;
using horlotest::New;
using horlotest::NoteFailedNew;
using horlotest::NothrowNew;
using horlotest::Realloc;
using horlotest::ThrowingNew;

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

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
HORLO_EXPORT void* memalign(size_t alignment, size_t size)
{
    return Memalign(alignment, size);
}

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
HORLO_EXPORT void* aligned_alloc(size_t alignment, size_t size)
{
    return Memalign(alignment, size);
}

// An interposer has the C library's name, and glibc's parameter names are reserved ones.
// NOLINTNEXTLINE(readability-identifier-naming,readability-inconsistent-declaration-parameter-name)
HORLO_EXPORT int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* const block = Memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
HORLO_EXPORT void* valloc(size_t size)
{
    return Memalign(static_cast<size_t>(getpagesize()), size);
}

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
HORLO_EXPORT void* pvalloc(size_t size)
{
    const auto page = static_cast<size_t>(getpagesize());
    return Memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

HORLO_EXPORT void* operator new(size_t size)
{
    return ThrowingNew(New(size, HORLO_CALLER));
}
HORLO_EXPORT void* operator new[](size_t size)
{
    return ThrowingNew(New(size, HORLO_CALLER));
}
HORLO_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NothrowNew(size, HORLO_CALLER);
}
HORLO_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NothrowNew(size, HORLO_CALLER);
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
