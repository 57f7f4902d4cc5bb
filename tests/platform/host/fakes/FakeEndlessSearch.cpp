// A system library whose every search never ends: the item enumerator's Next
// answers 0 with no item, however often it is asked, or, with
// FAKE_NEXT_NEVER_RETURNS set, never returns at all. Only what a recording
// calls is implemented; every other method answers "not implemented".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "sysapi/SysApi.h"

namespace {

constexpr int32_t kNo = zusys::kNotImplemented;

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

class Framework final : public Static<IksSysFramework> {
public:
    int32_t FindHardware(const wchar_t* /*target*/, IksSysEnumItem** items) override
    {
        *items = &endlessItems;
        return zusys::kOk;
    }
    int32_t FindHardwareWithBag(const wchar_t*, uint32_t, IksSysPropertyBag*,
                                IksSysEnumItem**) override
    {
        return kNo;
    }
    int32_t ListStrings(const wchar_t*, IksSysEnumStringList**) override { return kNo; }
    int32_t GetPropertyBag(const wchar_t*, IUnknown**) override { return kNo; }
    int32_t ListInterfaces(const wchar_t*, IksSysEnumItem**) override { return kNo; }
    int32_t RegisterNotification(const wchar_t*, IksSysNotificationHandler*, void*) override
    {
        return kNo;
    }
    int32_t ApplyValueList(IksSysPropertyBag*, uint32_t, const uint32_t*, int32_t) override
    {
        return kNo;
    }
    int32_t NewPropertyBag(IUnknown**) override { return kNo; }
    int32_t ApplyTextNumber(const wchar_t*, uint32_t) override { return kNo; }
    int32_t Invoke() override { return kNo; }
    int32_t QueryTextPair(const wchar_t*, const wchar_t*, int32_t, int32_t*, CzuBStr*,
                          CzuBStr*) override
    {
        return kNo;
    }
    int32_t QueryBag(IksSysPropertyBag*, int32_t, int32_t*, CzuBStr*) override { return kNo; }
    int32_t ApplyTextTriple(const wchar_t*, const wchar_t*, const wchar_t*) override { return kNo; }
    int32_t GetBagText(IksSysPropertyBag*, uint32_t, CzuBStr*) override { return kNo; }
    int32_t ApplyTextFlag(const wchar_t*, int32_t) override { return kNo; }
    int32_t Reserved18() override { return kNo; }
    int32_t Reserved19() override { return kNo; }
    int32_t Reserved20() override { return kNo; }
    int32_t Reserved21() override { return kNo; }
    int32_t GetText(const wchar_t*, int32_t, uint32_t, CzuBStr*) override { return kNo; }
    int32_t ApplyTextsAndBag(const wchar_t*, const wchar_t*, int32_t, const wchar_t*,
                             IksSysPropertyBag*) override
    {
        return kNo;
    }
    int32_t ApplyTexts(const wchar_t*, const wchar_t*, int32_t, const wchar_t*) override
    {
        return kNo;
    }
    int32_t ApplyTextPair(const wchar_t*, const wchar_t*) override { return kNo; }
    int32_t QueryTextValue(const wchar_t*, uint64_t, int32_t*, CzuBStr*) override { return kNo; }
    int32_t ApplyFlag(int32_t) override { return kNo; }
};

Framework framework;

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zusysInstantiateFramework2(
    uint8_t /*flag1*/, uint8_t /*flag2*/, IksSysFramework** out)
{
    *out = &framework;
    return zusys::kOk;
}
