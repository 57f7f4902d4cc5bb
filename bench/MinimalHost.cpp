/*
 * Implements the host functions on malloc and a table of sixteen URLs. Handles and strings alike
 * come from NewHandle, which returns the address malloc gave, so std::free on a handle releases
 * master pointer and payload together. SetAppUrl fills the table and HostQueryAppUrl reads it
 * without a lock. The attribute setters store one shared marker that is not a block and must not
 * be freed.
 */
#include "bench/MinimalHost.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A block: its master pointer, then the payload, which the master points at.
struct alignas(8) Block {
    void* master;
};

void** NewHandle(std::size_t payload, bool zeroed)
{
    const std::size_t size = sizeof(Block) + payload;
    void* memory = zeroed ? std::calloc(1, size) : std::malloc(size);
    if (memory == nullptr) {
        return nullptr;
    }
    Block* block = static_cast<Block*>(memory);
    // A request for 24 bytes takes a block of 32 with the payload at offset 8. The master is set
    // after calloc, which would otherwise leave it null.
    block->master = block + 1;
    return &block->master;
}

HostStrHandle NewString(const unsigned char* bytes, int32_t count)
{
    void** handle = NewHandle(offsetof(HostStr, str) + static_cast<std::size_t>(count), false);
    if (handle == nullptr) {
        return nullptr;
    }
    HostStr* text = static_cast<HostStr*>(*handle);
    text->cnt = count;
    // An empty string may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) {
        std::memcpy(text->str, bytes, static_cast<std::size_t>(count));
    }
    return reinterpret_cast<HostStrHandle>(handle);
}

struct UrlEntry {
    uint32_t appRef = 0;
    HostStrHandle url = nullptr;
};

std::array<UrlEntry, 16> Urls;

// What a set attribute leaves in a slot: a variant that holds nothing.
HostVariantRec* const kMarkedVariant = reinterpret_cast<HostVariantRec*>(&Urls);

enum : int32_t { kOk = 0, kFailed = 1 };

}  // namespace

namespace minihost {

void SetAppUrl(uint32_t appRef, std::string_view url)
{
    UrlEntry* free = nullptr;
    for (UrlEntry& entry : Urls) {
        if (entry.url != nullptr && entry.appRef == appRef) {
            free = &entry;
            break;
        }
        // Only the first empty slot is remembered, and the search goes on: a later entry may
        // already hold appRef, and a second one for it must not arise.
        if (entry.url == nullptr && free == nullptr) {
            free = &entry;
        }
    }
    if (free == nullptr) {
        std::abort();
    }
    // Handles that HostQueryAppUrl gave out for the old URL dangle from here on; for an unused
    // slot this frees null, which does nothing.
    std::free(free->url);
    free->appRef = appRef;
    free->url = NewString(reinterpret_cast<const unsigned char*>(url.data()),
                          static_cast<int32_t>(url.size()));
}

int32_t ResultCount(HostArrayHandle array)
{
    return (*array)->cnt;
}

void FreeResultArray(HostArrayHandle array)
{
    std::free(array);
}

}  // namespace minihost

extern "C" {

int32_t HostQueryAppUrl(uint32_t appRef, HostStrHandle* url)
{
    for (const UrlEntry& entry : Urls) {
        if (entry.url != nullptr && entry.appRef == appRef) {
            *url = entry.url;
            return kOk;
        }
    }
    return kFailed;
}

void** HostAllocZeroedHandle(std::size_t size)
{
    return NewHandle(size, true);
}

int32_t HostFreeHandle(void* handle)
{
    std::free(handle);
    return kOk;
}

int32_t HostMakeString(HostStrHandle* out, int32_t byteCount, const unsigned char* bytes)
{
    if (byteCount < 0) {
        return kFailed;
    }
    *out = NewString(bytes, byteCount);
    return *out != nullptr ? kOk : kFailed;
}

int32_t HostUtf8ToSystem(HostStrHandle utf8, HostStrHandle* out)
{
    *out = NewString((*utf8)->str, (*utf8)->cnt);
    return *out != nullptr ? kOk : kFailed;
}

int32_t HostVariantSetStrAttr(HostVariant* slot, const unsigned char*, HostStrHandle)
{
    *slot = kMarkedVariant;
    return kOk;
}

int32_t HostVariantSetU32Attr(HostVariant* slot, const unsigned char*, uint32_t)
{
    *slot = kMarkedVariant;
    return kOk;
}

}  // extern "C"
