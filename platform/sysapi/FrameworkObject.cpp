#include "platform/sysapi/FrameworkObject.h"

#include <memory>
#include <string>

#include "platform/sysapi/ItemEnumerator.h"
#include "platform/sysapi/Pause.h"

namespace zusim {

namespace {

constexpr uint32_t kSearchPosition = 3;
constexpr uint32_t kRegistrationPosition = 8;

}  // namespace

FrameworkObject::FrameworkObject()
{
    Simulator::Instance().FrameworkOpened();
}

FrameworkObject::~FrameworkObject()
{
    Simulator::Instance().FrameworkClosed(static_cast<IksSysFramework*>(this));
}

void* FrameworkObject::Answer(const ZuIid& iid) noexcept
{
    if (iid == IID_IUnknown || iid == IID_IksSysFramework || iid == IID_IksSysFramework2 ||
        iid == IID_IksSysFramework3 || iid == IID_IksSysFramework4 || iid == IID_IksSysFramework5)
        return static_cast<IksSysFramework5*>(this);
    if (iid == IID_IksSysAuxiliary) return static_cast<IksSysAuxiliary*>(this);
    return nullptr;
}

int32_t FrameworkObject::FindHardware(const wchar_t* target, IksSysEnumItem** items)
{
    return StatusGuarded([&] {
        if (target == nullptr || items == nullptr) return zusys::kPointer;
        *items = nullptr;
        Simulator& simulator = Simulator::Instance();
        const std::wstring url(target);
        simulator.Stats().CountSearch(url);
        simulator.SearchGate().Pass();
        return simulator.Faults().Run(ZUSIM_IF_FRAMEWORK, kSearchPosition, [&] {
            // What the system was when the search began, however long it takes.
            const std::shared_ptr<const Inventory> inventory = simulator.CurrentInventory();
            Pause(inventory->SearchMsFor(url));
            *items = ItemEnumerator::Create(simulator.ItemsForSearch(*inventory, url)).Detach();
            return zusys::kOk;
        });
    });
}

int32_t FrameworkObject::RegisterNotification(const wchar_t* target,
                                              IksSysNotificationHandler* sink, void* context)
{
    return StatusGuarded([&] {
        if (target == nullptr) return zusys::kPointer;
        const std::wstring url(target);
        const int32_t status = Register(url, sink, context);
        Simulator::Instance().Stats().LogRegistrationCall(
            RegistrationCall{url, static_cast<IksSysFramework*>(this), sink, context, status});
        return status;
    });
}

int32_t FrameworkObject::Register(const std::wstring& target, IksSysNotificationHandler* sink,
                                  void* context)
{
    Simulator& simulator = Simulator::Instance();
    return simulator.Faults().Run(ZUSIM_IF_FRAMEWORK, kRegistrationPosition, [&] {
        Notifier& notifier = simulator.Notifications();
        const void* framework = static_cast<IksSysFramework*>(this);
        if (sink == nullptr && context != nullptr) return zusys::kInvalidArg;
        if (sink == nullptr)
            return notifier.Unregister(framework, target) ? zusys::kOk : zusys::kFalse;
        notifier.Register(framework, target, sink, context);
        return zusys::kOk;
    });
}

// Positions the plug-in never calls.
int32_t FrameworkObject::FindHardwareWithBag(const wchar_t*, uint32_t, IksSysPropertyBag*,
                                             IksSysEnumItem**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ListStrings(const wchar_t*, IksSysEnumStringList**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetPropertyBag(const wchar_t*, IUnknown**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ListInterfaces(const wchar_t*, IksSysEnumItem**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyValueList(IksSysPropertyBag*, uint32_t, const uint32_t*, int32_t)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::NewPropertyBag(IUnknown**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTextNumber(const wchar_t*, uint32_t)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Invoke()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryTextPair(const wchar_t*, const wchar_t*, int32_t, int32_t*, CzuBStr*,
                                       CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryBag(IksSysPropertyBag*, int32_t, int32_t*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTextTriple(const wchar_t*, const wchar_t*, const wchar_t*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetBagText(IksSysPropertyBag*, uint32_t, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTextFlag(const wchar_t*, int32_t)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved18()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved19()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved20()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved21()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetText(const wchar_t*, int32_t, uint32_t, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTextsAndBag(const wchar_t*, const wchar_t*, int32_t, const wchar_t*,
                                          IksSysPropertyBag*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTexts(const wchar_t*, const wchar_t*, int32_t, const wchar_t*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyTextPair(const wchar_t*, const wchar_t*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryTextValue(const wchar_t*, uint64_t, int32_t*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ApplyFlag(int32_t)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryBagFlags(IksSysPropertyBag*, int32_t, int32_t, int32_t*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved29()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved30()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved31()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved32()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryTextBag(const wchar_t*, IksSysPropertyBag*, int32_t, CzuBStr*,
                                      IUnknown**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryTextNumber(const wchar_t*, uint32_t, int32_t*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::ListBags(const wchar_t*, IksSysEnumItem**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Import(const wchar_t*, IksSysPropertyBagCollection*,
                                IksSysPropertyBagCollection*, uint32_t, uint32_t,
                                const ImportRecord*, int32_t, int32_t*, IksSysEnumItem**)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::QueryExtended(const wchar_t*, int32_t, uint32_t, const wchar_t*, uint32_t,
                                       IksSysPropertyBag*, CzuBStr*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetTextForPair(const wchar_t*, uint32_t, const wchar_t*, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetTextForNumber(const wchar_t*, uint32_t, CzuBStr*)
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::Reserved3()
{
    return zusys::kNotImplemented;
}
int32_t FrameworkObject::GetAuxiliaryText(const wchar_t*, uint32_t, CzuBStr*)
{
    return zusys::kNotImplemented;
}

}  // namespace zusim
