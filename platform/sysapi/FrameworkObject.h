// The framework: one object answering the framework interface, its four
// extensions (one vtable chain) and the auxiliary interface.
//
// Method 3 searches the current inventory for the target (counted; held while
// the search gate is closed), then sleeps for the target's search delay and
// answers the items of the inventory as it was when that delay began. Method 8 with a sink
// registers it for the target, taking a reference of its own, and replaces an earlier registration
// of this framework for the same target; with null sink and null context it
// ends that registration (0, or 1 when there was none), and returns once the
// Notify under way for it, if any, has returned; a null sink with a context
// answers 0x80070057. Every other position answers 0x80004001.
//
// A live framework keeps the library's threads running. Its last Release ends
// its registrations as method 8 would, and the last framework's stops the
// threads and joins them before it returns.
#pragma once

#include "platform/common/NotImplementedFramework.h"
#include "platform/sysapi/ComObject.h"

namespace zusim {

class FrameworkObject final : public ComObject<FrameworkObject, platform::NotImplementedFramework,
                                               ZUSIM_IF_FRAMEWORK, ZUSIM_KIND_FRAMEWORK>,
                              public platform::NotImplementedAuxiliary {
    using Base = ComObject<FrameworkObject, platform::NotImplementedFramework, ZUSIM_IF_FRAMEWORK,
                           ZUSIM_KIND_FRAMEWORK>;

public:
    // Throws when the library's threads cannot be started.
    FrameworkObject();
    ~FrameworkObject();

    void* Answer(const ZuIid& iid) noexcept;

    // One count and one answer for both interface tables.
    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        return Base::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }

    // The two positions implemented; the others are NotImplementedFramework's.
    int32_t FindHardware(const wchar_t* target, IksSysEnumItem** items) override;
    int32_t RegisterNotification(const wchar_t* target, IksSysNotificationHandler* sink,
                                 void* context) override;

private:
    int32_t Register(const std::wstring& target, IksSysNotificationHandler* sink, void* context);
};

}  // namespace zusim
