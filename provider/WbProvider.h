// The plug-in's two exports, with C linkage. The host may call both from any
// of its threads; one process-wide lock serialises them for their whole
// duration, host calls included. Neither waits for device discovery, except
// that ReleasingAppRef blocks while it destroys a cache whose refresh runs.
//
// *outNames is written only on HORLO_WBPROVIDER_NEW_LIST,
// HORLO_WBPROVIDER_NO_MEMORY and a failure while the array is filled.
#pragma once

#include <cstdint>

#include "hostapi/HostApi.h"

#define HORLO_WBPROVIDER_EXPORT __attribute__((visibility("default")))

// What GetIOControlNames answers. Fixed: docs/contract.md, "Result codes".
enum HorloWbproviderResult : int32_t {
    // The list changed since it was last handed out for the target: a new
    // array is in *outNames.
    HORLO_WBPROVIDER_NEW_LIST = 0,
    // The host already has the current list; *outNames is untouched.
    HORLO_WBPROVIDER_UNCHANGED = 1,
    // forceRefresh was non-zero or the list is not ready: a refresh was
    // requested, ask again later. During the target's first refresh a call
    // gets NEW_LIST with no names, then the full list once it has ended.
    HORLO_WBPROVIDER_REFRESH_REQUESTED = 2,
    // The host could not allocate the array: *outNames is null.
    HORLO_WBPROVIDER_NO_MEMORY = 6,
    // Any other failure (the lock, the host's URL query, anything inside).
    HORLO_WBPROVIDER_FAILED = 7,
};

extern "C" {

HORLO_WBPROVIDER_EXPORT int32_t GetIOControlNames(uint32_t appRef, void* reserved2, void* reserved3,
                                                  HostArrayHandle* outNames, void* reserved5,
                                                  int32_t forceRefresh);

// Retires appRef; once no reference is left, every cache is dropped.
HORLO_WBPROVIDER_EXPORT void ReleasingAppRef(uint32_t appRef);

}  // extern "C"
