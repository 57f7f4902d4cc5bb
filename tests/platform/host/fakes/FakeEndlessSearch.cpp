// A system library whose every search never ends: the item enumerator's Next
// answers 0 with no item, however often it is asked, or, with
// FAKE_NEXT_NEVER_RETURNS set, never returns at all. Only what a recording
// calls is implemented; every other method answers "not implemented".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/common/NotImplementedFramework.h"
#include "sysapi/SysApi.h"

namespace {

// Both objects live as long as the library; references are not counted.
template <class Interface>
class Static : public Interface {
public:
    int32_t QueryInterface(const ZuIid* /*iid*/, void** out) override
    {
        *out = nullptr;
        return zusys::kNoInterface;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

class EndlessItems final : public Static<IksSysEnumItem> {
public:
    int32_t Next(uint32_t /*count*/, IUnknown** item, uint32_t* fetched) override
    {
        // A library call that never returns: only the signal's grace ends it.
        if (std::getenv("FAKE_NEXT_NEVER_RETURNS") != nullptr)
            for (;;) pause();
        *item = nullptr;
        *fetched = 0;
        return zusys::kOk;
    }
};

EndlessItems endlessItems;

class Framework final : public Static<platform::NotImplementedFramework> {
public:
    int32_t FindHardware(const wchar_t* /*target*/, IksSysEnumItem** items) override
    {
        *items = &endlessItems;
        return zusys::kOk;
    }
};

Framework framework;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zusysInstantiateFramework2(
    uint8_t /*flag1*/, uint8_t /*flag2*/, IksSysFramework** out)
{
    *out = &framework;
    return zusys::kOk;
}
