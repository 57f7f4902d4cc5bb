// Preloaded into wbhost to make discovery slow: the framework takes
// WBHOST_TEST_FRAMEWORK_DELAY_MS milliseconds to open, on the calling thread,
// before the library's own zusysInstantiateFramework2 runs.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

using InstantiateFn = int32_t (*)(uint8_t, uint8_t, void**);

constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001);

// The plug-in loads its library with RTLD_LOCAL, out of reach of RTLD_NEXT:
// it is found by its soname among the loaded objects instead.
int32_t InstantiateInLibrary(uint8_t flag1, uint8_t flag2, void** out)
{
    void* const library = dlopen("libzusysapi.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return kNotImplemented;
    const auto own = reinterpret_cast<InstantiateFn>(dlsym(library, "zusysInstantiateFramework2"));
    const int32_t status = own != nullptr ? own(flag1, flag2, out) : kNotImplemented;
    dlclose(library);  // the plug-in still holds it
    return status;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zusysInstantiateFramework2(uint8_t flag1,
                                                                                     uint8_t flag2,
                                                                                     void** out)
{
    if (const char* delay = std::getenv("WBHOST_TEST_FRAMEWORK_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(delay, nullptr, 10)));
    return InstantiateInLibrary(flag1, flag2, out);
}
