// A list with one name: the file of the system library that the plug-in's
// import of zusysInstantiateFramework2 is bound to. Linked against the
// stand-in, which its search path leads to.
#include <dlfcn.h>

#include "tests/platform/host/fakes/FakePlugin.h"

extern "C" int32_t zusysInstantiateFramework2(uint8_t flag1, uint8_t flag2, void** out);

namespace {

std::string BoundLibrary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&zusysInstantiateFramework2), &info) == 0 ||
        info.dli_fname == nullptr)
        return "unknown";
    return info.dli_fname;
}

}  // namespace

const std::vector<FakeStep>& FakeScript()
{
    static const std::vector<FakeStep> script{{0, {BoundLibrary()}}};
    return script;
}
