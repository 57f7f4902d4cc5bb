// A plug-in without ReleasingAppRef.
#include <cstdint>

#include "hostapi/HostApi.h"

// The only export, so the library loads and wbhost must notice the missing ReleasingAppRef, giving
// exit code 3.
extern "C" __attribute__((visibility("default"))) int32_t GetIOControlNames(uint32_t, void*, void*,
                                                                            HostArrayHandle*, void*,
                                                                            int32_t)
{
    return 2;
}
