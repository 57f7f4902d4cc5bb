/*
 * Turns interface calls into work on the shared Simulator. Inside StatusGuarded, both implemented
 * methods check their pointers and then run the work through the fault plan. Registrations are
 * keyed by the object's IksSysFramework address and the target, so registering, unregistering and
 * the destructor must all pass the same cast.
 */
#include "platform/sysapi/FrameworkObject.h"

#include <memory>
#include <string>

#include "platform/sysapi/ItemEnumerator.h"
#include "platform/sysapi/Pause.h"

namespace zusim {

namespace {

constexpr uint32_t kSearchPosition = FailablePosition(ZUSIM_IF_FRAMEWORK, 3);
constexpr uint32_t kRegistrationPosition = FailablePosition(ZUSIM_IF_FRAMEWORK, 8);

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
    // The framework identifiers and IUnknown get the same pointer: the interfaces form one vtable
    // chain, and COM identity needs one address for IUnknown.
    if (iid == IID_IUnknown || iid == IID_IksSysFramework || iid == IID_IksSysFramework2 ||
        iid == IID_IksSysFramework3 || iid == IID_IksSysFramework4 || iid == IID_IksSysFramework5)
        return static_cast<IksSysFramework5*>(this);
    // The cast moves the pointer to the second base, whose table is separate.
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
        // Counted ahead of the gate, so a held search already shows in the statistics, while the
        // fault plan counts it only once it passes.
        simulator.Stats().CountSearch(url);
        simulator.SearchGate().Pass();
        return simulator.Faults().Run(ZUSIM_IF_FRAMEWORK, kSearchPosition, [&] {
            // What the system was when the search began, however long it takes.
            const std::shared_ptr<const Inventory> inventory = simulator.CurrentInventory();
            // The shared pointer keeps this inventory alive through the pause, even if a newer one
            // is swapped in.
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
        // Logged after the attempt so that the entry carries the final status, an injected one
        // included; a null target leaves no entry.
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

}  // namespace zusim
