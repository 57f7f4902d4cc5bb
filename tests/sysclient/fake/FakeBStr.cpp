/*
 * Makes length-prefixed strings and tracks which are still alive. MakeBStr enters the block's
 * start address in a fixed registry, and the wrapped free takes it out again, so both counts come
 * from the same mutex-guarded data.
 */
#include "tests/sysclient/fake/FakeBStr.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" void __real_free(void* block);
extern "C" void __wrap_free(void* block);

namespace fake {

namespace {

// Fixed storage with trivial destruction, so that frees during static
// destruction still find a valid list.
constexpr std::size_t kSlots = 1024;

struct Registry {
    std::mutex mutex;
    void* blocks[kSlots];
    std::size_t freed;
};
Registry registry;

void Register(void* block)
{
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (void*& slot : registry.blocks) {
        if (slot == nullptr) {
            slot = block;
            return;
        }
    }
    std::abort();  // more live strings than any test needs
}

// A block that is not in the registry is ignored, since other memory passes through the wrapped
// free too.
void StrikeOff(void* block)
{
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (void*& slot : registry.blocks) {
        if (slot == block) {
            slot = nullptr;
            ++registry.freed;
            return;
        }
    }
}

}  // namespace

CzuBStr MakeBStr(const std::wstring& units, std::optional<uint32_t> lengthWord)
{
    const uint32_t length = lengthWord.value_or(static_cast<uint32_t>(units.size()));
    // The extra unit is the terminator: L"ab" with a 4-byte wchar_t takes 4 + 3 * 4 = 16 bytes.
    const std::size_t bytes = sizeof(uint32_t) + (units.size() + 1) * sizeof(wchar_t);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (block == nullptr) std::abort();
    std::memcpy(block, &length, sizeof length);
    wchar_t* text = reinterpret_cast<wchar_t*>(block + sizeof(uint32_t));
    std::memcpy(text, units.c_str(), (units.size() + 1) * sizeof(wchar_t));
    Register(block);
    return text;
}

std::size_t LiveBStrCount()
{
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::size_t live = 0;
    for (void* slot : registry.blocks) live += slot != nullptr ? 1 : 0;
    return live;
}

std::size_t FreedBStrCount()
{
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.freed;
}

}  // namespace fake

extern "C" void __wrap_free(void* block)
{
    // Null would match an empty slot and count as a freed string. Striking off comes before the
    // real free, or another thread could register the reused address in between.
    if (block != nullptr) fake::StrikeOff(block);
    __real_free(block);
}
