// Base of the library's COM-style objects: QueryInterface answered by the
// object's Answer(iid) (the interface pointer, or null), reference counts kept
// in the ledger, destruction at the last Release.
//
// Objects are made only with Create, which enters them in the ledger with the
// creator's one reference. Derived classes are final and define
//     void* Answer(const ZuIid& iid) noexcept;
// QueryInterface can be made to fail through the fault plan (position 0 of
// the object's interface).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/common/CallGuard.h"
#include "platform/common/ComRef.h"
#include "platform/sysapi/Ledger.h"
#include "platform/sysapi/Simulator.h"
#include "sysapi/SysApi.h"

namespace zusim {

// The library's status for a failure kept inside a function the plug-in or a
// test calls: running out of memory is the out-of-memory status, anything else
// the unexpected-failure status.
inline constexpr platform::StatusGuard<zusys::kOutOfMemory, zusys::kUnexpected> StatusGuarded{};

template <class Derived, class Interface, ZusimInterface kFaultInterface, ZusimKind kKind>
class ComObject : public Interface {
public:
    // Throws std::bad_alloc; the half-made object is then destroyed.
    template <class... Args>
    static platform::ComRef<Derived> Create(Args&&... args)
    {
        auto object = std::make_unique<Derived>(std::forward<Args>(args)...);
        Ledger::Instance().Enter(object.get(), kKind);
        return platform::ComRef<Derived>::Adopt(object.release());
    }

    static constexpr uint32_t kQueryPosition = FailablePosition(kFaultInterface, 0);

    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        return StatusGuarded([&] {
            if (iid == nullptr || out == nullptr) return zusys::kPointer;
            *out = nullptr;
            return Simulator::Instance().Faults().Run(kFaultInterface, kQueryPosition, [&] {
                void* answer = static_cast<Derived*>(this)->Answer(*iid);
                if (answer == nullptr) return zusys::kNoInterface;
                AddRef();
                *out = answer;
                return zusys::kOk;
            });
        });
    }

    uint32_t AddRef() override { return Ledger::Instance().AddRef(Key()); }

    uint32_t Release() override
    {
        const uint32_t left = Ledger::Instance().Release(Key());
        if (left == 0) std::unique_ptr<Derived> last(static_cast<Derived*>(this));
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() = default;

private:
    const void* Key() const noexcept { return static_cast<const Derived*>(this); }
};

}  // namespace zusim
