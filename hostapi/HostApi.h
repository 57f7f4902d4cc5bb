// The host runtime's functions, which the host process defines with C
// linkage; the plug-in imports them by name and they resolve against the host
// at load time. They are called only on the host's calling thread, inside
// GetIOControlNames, with the provider's lock held.
//
// A handle is a pointer to a pointer to a block that the host may move
// between calls (always re-read *handle), except while the plug-in fills a
// result array that it has just allocated. Status 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct HostStr {
    int32_t cnt;
    unsigned char str[1];  // cnt bytes follow
};
typedef HostStr** HostStrHandle;

typedef struct HostVariantRec* HostVariant;  // opaque, pointer-sized

struct HostArray {
    int32_t cnt;
    int32_t pad;
    HostVariant elt[1];
};
typedef HostArray** HostArrayHandle;

#define HOST_API __attribute__((visibility("default")))

HOST_API int32_t HostQueryAppUrl(uint32_t appRef, HostStrHandle* url);
HOST_API void** HostAllocZeroedHandle(std::size_t size);  // null on failure
HOST_API int32_t HostFreeHandle(void* handle);
HOST_API int32_t HostMakeString(HostStrHandle* out, int32_t byteCount, const unsigned char* bytes);
HOST_API int32_t HostUtf8ToSystem(HostStrHandle utf8, HostStrHandle* out);
// Attribute names are length-prefixed: one length byte, then the characters.
HOST_API int32_t HostVariantSetStrAttr(HostVariant* slot, const unsigned char* name,
                                       HostStrHandle value);
HOST_API int32_t HostVariantSetU32Attr(HostVariant* slot, const unsigned char* name,
                                       uint32_t value);

}  // extern "C"

static_assert(sizeof(HostVariant) == 8, "element slots are 8 bytes");
