// Control side of the stand-in host runtime: what a test or wbhost uses to
// prepare the host, to watch what a plug-in did with it and to make it fail.
//
// Every function may be called from any thread; they and the seven host
// functions share one lock, so each call sees the runtime in a consistent
// state. None of them blocks for longer than its own bookkeeping.
//
// Handles. Every handle that one of the seven host functions makes enters the
// ledger under the name of the function that made it, and leaves the
// outstanding set when HostFreeHandle or wbhost_FreeResultArray frees it. URL
// handles belong to the host: they are not in the ledger and a plug-in must not
// free them (trying counts as a bad free).
//
// Pointers handed out (attribute names and values) stay valid until the array
// is freed, the element's attributes change, or wbhost_Reset runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostapi/HostApi.h"

#define WBHOST_API __attribute__((visibility("default")))

extern "C" {

// Statuses of the host functions and of this interface (0 is success).
enum {
    WBHOST_STATUS_OK = 0,
    WBHOST_STATUS_BAD_ARGUMENT = 1,  // null, unknown or malformed handle, slot or variant
    WBHOST_STATUS_INJECTED = 2,      // a failure asked for with wbhost_InjectFault
    WBHOST_STATUS_NO_MEMORY = 3,
    WBHOST_STATUS_UNKNOWN_APP_REF = 4,
    WBHOST_STATUS_INTERNAL = 5,  // the runtime itself failed, e.g. its lock
};

typedef enum WbhostFunction {
    WBHOST_FN_QUERY_APP_URL,
    WBHOST_FN_ALLOC_ZEROED_HANDLE,
    WBHOST_FN_FREE_HANDLE,
    WBHOST_FN_MAKE_STRING,
    WBHOST_FN_UTF8_TO_SYSTEM,
    WBHOST_FN_VARIANT_SET_STR_ATTR,
    WBHOST_FN_VARIANT_SET_U32_ATTR,
    WBHOST_FN_COUNT
} WbhostFunction;

// ---- Ledger ----------------------------------------------------------------

typedef struct WbhostHandleRecord {
    uint64_t serial;      // order of making, from 1 since the last reset
    const void* handle;   // no longer valid once freed
    size_t size;          // block size in bytes
    const char* madeBy;   // name of the host function that made it
    const char* freedBy;  // "HostFreeHandle", "wbhost_FreeResultArray", or null while outstanding
} WbhostHandleRecord;

typedef struct WbhostLedgerCounts {
    size_t made;
    size_t freed;
    size_t outstanding;
    size_t badFrees;  // frees of null, unknown, already freed or host-owned handles
} WbhostLedgerCounts;

WBHOST_API void wbhost_LedgerCounts(WbhostLedgerCounts* out);
// Copy up to capacity records, in making order, and return how many there are
// in all: every handle made since the last reset, or only the outstanding ones.
WBHOST_API size_t wbhost_LedgerHistory(WbhostHandleRecord* out, size_t capacity);
WBHOST_API size_t wbhost_LedgerOutstanding(WbhostHandleRecord* out, size_t capacity);
// Variants made by the attribute setters and not yet freed with their array.
WBHOST_API size_t wbhost_VariantCount(void);
// Calls of a host function since the last reset, failed calls included.
WBHOST_API size_t wbhost_CallCount(WbhostFunction function);

// ---- Application references ------------------------------------------------

// HostQueryAppUrl answers a copy of these bytes for appRef from now on. A
// replaced URL handle lives on until the next reset, since a plug-in may
// still be reading it.
WBHOST_API int32_t wbhost_SetAppUrl(uint32_t appRef, const char* bytes, size_t length);
// HostQueryAppUrl fails for appRef from now on (WBHOST_STATUS_UNKNOWN_APP_REF).
WBHOST_API void wbhost_ClearAppUrl(uint32_t appRef);

// ---- Result arrays ---------------------------------------------------------

typedef struct WbhostResultInfo {
    int32_t count;  // the element count the plug-in wrote
    size_t slots;   // element slots the block has room for
} WbhostResultInfo;

typedef enum WbhostAttrKind { WBHOST_ATTR_STRING = 1, WBHOST_ATTR_U32 = 2 } WbhostAttrKind;

typedef struct WbhostAttr {
    const char* name;  // without the length byte
    size_t nameLength;
    WbhostAttrKind kind;
    // String attributes: the value as the host holds it (system encoding) and
    // its UTF-8 form, which is the text the conversion was given when the value
    // came from HostUtf8ToSystem with well-formed UTF-8, else the value read as
    // Latin-1.
    const unsigned char* bytes;
    size_t length;
    const char* utf8;
    size_t utf8Length;
    uint32_t u32;  // U32 attributes
} WbhostAttr;

// array must be a live handle made by HostAllocZeroedHandle.
WBHOST_API int32_t wbhost_ReadResult(HostArrayHandle array, WbhostResultInfo* info);
// Attributes of the variant in one slot (any slot the block has room for, not
// only those below the count), in the order they were first set. Copies up to
// capacity of them and stores how many there are; a zero slot has none.
WBHOST_API int32_t wbhost_ReadElement(HostArrayHandle array, size_t slot, WbhostAttr* attrs,
                                      size_t capacity, size_t* attrCount);
// Frees the variants in every slot of the block, then the handle itself.
WBHOST_API int32_t wbhost_FreeResultArray(HostArrayHandle array);

// ---- Failure injection -----------------------------------------------------

typedef enum WbhostFault {
    WBHOST_FAULT_FAIL,               // any function: failure status (the allocator: null)
    WBHOST_FAULT_FAIL_WITH_HANDLE,   // URL query, HostMakeString, HostUtf8ToSystem: failure status,
                                     // handle stored anyway
    WBHOST_FAULT_NULL_HANDLE,        // URL query, HostUtf8ToSystem: success with a null handle
    WBHOST_FAULT_NEGATIVE_LENGTH,    // URL query: success with a handle whose length is -1
    WBHOST_FAULT_FAIL_AFTER_EFFECT,  // any function with a status: the call takes its effect (a
                                     // handle stored or freed, an attribute set), then answers a
                                     // failure status
} WbhostFault;

// The fault hits every call of function from now on (onCall 0) or only its
// onCall-th call from now on, counting from 1. It replaces the function's
// previous fault. WBHOST_STATUS_BAD_ARGUMENT if the fault does not apply.
WBHOST_API int32_t wbhost_InjectFault(WbhostFunction function, WbhostFault fault, uint32_t onCall);
WBHOST_API void wbhost_ClearFaults(void);

// ---- Reset -----------------------------------------------------------------

// Frees every handle, variant and URL, clears the faults, the ledger and the
// call counts.
WBHOST_API void wbhost_Reset(void);

}  // extern "C"
