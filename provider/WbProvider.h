// The plug-in's two exports, with C linkage. The host may call both from any
// of its threads; one process-wide lock serialises them for their whole
// duration, host calls included. Neither waits for device discovery, except
// that ReleasingAppRef blocks while it destroys a cache whose refresh runs.
//
// GetIOControlNames results: 0 a new array is in *outNames; 1 the host has the
// current list; 2 a refresh was requested, ask again; 6 the host could not
// allocate the array (*outNames is null); 7 any other failure. *outNames is
// written only on 0, 6 and a failure while the array is filled.
#pragma once

#include <cstdint>

#include "hostapi/HostApi.h"

#define HORLO_WBPROVIDER_EXPORT __attribute__((visibility("default")))

extern "C" {

HORLO_WBPROVIDER_EXPORT int32_t GetIOControlNames(uint32_t appRef, void* reserved2, void* reserved3,
                                                  HostArrayHandle* outNames, void* reserved5,
                                                  int32_t forceRefresh);

// Retires appRef; once no reference is left, every cache is dropped.
HORLO_WBPROVIDER_EXPORT void ReleasingAppRef(uint32_t appRef);

}  // extern "C"
