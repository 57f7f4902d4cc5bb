// A system library for --system-library to find: the one entry the fake
// plug-in imports, and no control interface.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t zusysInstantiateFramework2(
    uint8_t /*flag1*/, uint8_t /*flag2*/, void** out)
{
    *out = nullptr;
    return static_cast<int32_t>(0x80004001);
}
