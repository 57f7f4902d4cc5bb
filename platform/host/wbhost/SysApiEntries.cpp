/*
 * Forwards two C functions to addresses that RouteSysApiEntries takes from a loaded library and
 * keeps in two atomics. The pointers do not keep the library loaded, so no call may follow its
 * unloading.
 */
#include "platform/host/wbhost/SysApiEntries.h"

#include <atomic>
#include <cstdint>

#include "sysapi/SysApi.h"

namespace wbhost {
namespace {

using CreateCollectionFn = int32_t (*)(IksSysPropertyBagCollection**);

std::atomic<InstantiateFrameworkFn> routedInstantiate{nullptr};
std::atomic<CreateCollectionFn> routedCreateCollection{nullptr};

}  // namespace

void RouteSysApiEntries(const SysApiLibrary& library)
{
    routedInstantiate.store(library.InstantiateFramework());
    // A failed lookup stores null, which overwrites an earlier route and makes that entry answer
    // kNotImplemented while the other can still work.
    routedCreateCollection.store(reinterpret_cast<CreateCollectionFn>(
        library.Library().Find("zusysCreatePropertyBagCollection")));
}

}  // namespace wbhost

int32_t zusysInstantiateFramework2(uint8_t flag1, uint8_t flag2, IksSysFramework** out)
{
    const wbhost::InstantiateFrameworkFn entry = wbhost::routedInstantiate.load();
    if (entry == nullptr) return zusys::kNotImplemented;
    return entry(flag1, flag2, out);
}

int32_t zusysCreatePropertyBagCollection(IksSysPropertyBagCollection** out)
{
    const wbhost::CreateCollectionFn entry = wbhost::routedCreateCollection.load();
    if (entry == nullptr) return zusys::kNotImplemented;
    return entry(out);
}
