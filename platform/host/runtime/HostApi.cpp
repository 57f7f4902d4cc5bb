// The seven host functions that a plug-in imports, exported from libwbhostrt.
#include "hostapi/HostApi.h"

#include "platform/common/CallGuard.h"
#include "platform/host/runtime/HostRuntime.h"

using wbhost::HostRuntime;
using wbhost::StatusGuarded;

extern "C" {

// These wrappers turn an exception into a status, since none may cross the C boundary into the
// plug-in.
int32_t HostQueryAppUrl(uint32_t appRef, HostStrHandle* url)
{
    return StatusGuarded([&] { return HostRuntime::Instance().QueryAppUrl(appRef, url); });
}

void** HostAllocZeroedHandle(std::size_t size)
{
    // Without a status to return, running out of memory and an internal failure both answer null,
    // as an injected fault does.
    return platform::CallGuarded<void**>(
        nullptr, nullptr, [&] { return HostRuntime::Instance().AllocZeroedHandle(size); });
}

int32_t HostFreeHandle(void* handle)
{
    return StatusGuarded([&] { return HostRuntime::Instance().FreeHandle(handle); });
}

int32_t HostMakeString(HostStrHandle* out, int32_t byteCount, const unsigned char* bytes)
{
    return StatusGuarded([&] { return HostRuntime::Instance().MakeString(out, byteCount, bytes); });
}

int32_t HostUtf8ToSystem(HostStrHandle utf8, HostStrHandle* out)
{
    // The source handle is not consumed: the result is a second handle, and each is freed
    // separately.
    return StatusGuarded([&] { return HostRuntime::Instance().Utf8ToSystem(utf8, out); });
}

int32_t HostVariantSetStrAttr(HostVariant* slot, const unsigned char* name, HostStrHandle value)
{
    // The attribute keeps its own copy of the text, so the caller still has to free value.
    return StatusGuarded(
        [&] { return HostRuntime::Instance().VariantSetStrAttr(slot, name, value); });
}

int32_t HostVariantSetU32Attr(HostVariant* slot, const unsigned char* name, uint32_t value)
{
    return StatusGuarded(
        [&] { return HostRuntime::Instance().VariantSetU32Attr(slot, name, value); });
}

}  // extern "C"
