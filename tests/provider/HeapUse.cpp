#include "HeapUse.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// Part of every sanitizer runtime's allocator interface; not in every
// compiler's headers.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);

namespace horlotest {

std::size_t HeapBytesInUse()
{
    return __sanitizer_get_current_allocated_bytes();
}

}  // namespace horlotest

#else

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): glibc's names
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
}

namespace {

// Usable sizes, the same measure for a block when it comes and when it goes.
std::atomic<std::size_t> bytesInUse{0};

void* Counted(void* block) noexcept
{
    if (block != nullptr) {
        bytesInUse += malloc_usable_size(block);
    }
    return block;
}

void Uncount(void* block) noexcept
{
    if (block != nullptr) {
        bytesInUse -= malloc_usable_size(block);
    }
}

}  // namespace

// Visible to every library of the process, the plug-in included.
#pragma GCC visibility push(default)
extern "C" {

void* malloc(size_t size)
{
    return Counted(__libc_malloc(size));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
void* calloc(size_t count, size_t size)
{
    return Counted(__libc_calloc(count, size));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
void* realloc(void* block, size_t size)
{
    const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    void* const moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) {
        return nullptr;  // the old block stays as it was
    }
    bytesInUse -= before;
    return Counted(moved);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
void free(void* block)
{
    Uncount(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
void* aligned_alloc(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

// NOLINTNEXTLINE(readability-identifier-naming): an interposer has the C library's name
int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* const block = Counted(__libc_memalign(alignment, size));
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

void* valloc(size_t size)
{
    return Counted(__libc_memalign(static_cast<size_t>(getpagesize()), size));
}

void* pvalloc(size_t size)
{
    const auto page = static_cast<size_t>(getpagesize());
    return Counted(__libc_memalign(page, (size + page - 1) / page * page));
}

}  // extern "C"
#pragma GCC visibility pop

namespace horlotest {

std::size_t HeapBytesInUse()
{
    return bytesInUse.load();
}

}  // namespace horlotest

#endif
