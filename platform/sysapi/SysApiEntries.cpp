// The two C entries of the library.
#include "platform/sysapi/BagCollection.h"
#include "platform/sysapi/ComObject.h"
#include "platform/sysapi/FrameworkObject.h"
#include "platform/sysapi/Pause.h"
#include "platform/sysapi/Simulator.h"

using zusim::Simulator;

namespace {

constexpr uint32_t kCreateFrameworkPosition = zusim::FailablePosition(ZUSIM_IF_ENTRY, 0);
constexpr uint32_t kCreateCollectionPosition = zusim::FailablePosition(ZUSIM_IF_ENTRY, 1);

}  // namespace

ZUSYS_API int32_t zusysInstantiateFramework2(uint8_t, uint8_t, IksSysFramework** out)
{
    return zusim::StatusGuarded([&] {
        Simulator& simulator = Simulator::Instance();
        simulator.Stats().CountFrameworkCreation();
        if (out == nullptr) return zusys::kPointer;
        *out = nullptr;
        return simulator.Faults().Run(ZUSIM_IF_ENTRY, kCreateFrameworkPosition, [&] {
            auto framework = zusim::FrameworkObject::Create();
            // After the creation, which reads the inventory file again when
            // no framework was live, so that an edited delay counts at once.
            zusim::Pause(simulator.CurrentInventory()->FrameworkOpenMs());
            *out = framework.Detach();
            return zusys::kOk;
        });
    });
}

ZUSYS_API int32_t zusysCreatePropertyBagCollection(IksSysPropertyBagCollection** out)
{
    return zusim::StatusGuarded([&] {
        if (out == nullptr) return zusys::kPointer;
        *out = nullptr;
        return Simulator::Instance().Faults().Run(ZUSIM_IF_ENTRY, kCreateCollectionPosition, [&] {
            *out = zusim::BagCollection::Create().Detach();
            return zusys::kOk;
        });
    });
}
