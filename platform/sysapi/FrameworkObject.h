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

#include "platform/sysapi/ComObject.h"

namespace zusim {

class FrameworkObject final
    : public ComObject<FrameworkObject, IksSysFramework5, ZUSIM_IF_FRAMEWORK, ZUSIM_KIND_FRAMEWORK>,
      public IksSysAuxiliary {
    using Base =
        ComObject<FrameworkObject, IksSysFramework5, ZUSIM_IF_FRAMEWORK, ZUSIM_KIND_FRAMEWORK>;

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

    int32_t FindHardware(const wchar_t* target, IksSysEnumItem** items) override;
    int32_t FindHardwareWithBag(const wchar_t*, uint32_t, IksSysPropertyBag*,
                                IksSysEnumItem**) override;
    int32_t ListStrings(const wchar_t*, IksSysEnumStringList**) override;
    int32_t GetPropertyBag(const wchar_t*, IUnknown**) override;
    int32_t ListInterfaces(const wchar_t*, IksSysEnumItem**) override;
    int32_t RegisterNotification(const wchar_t* target, IksSysNotificationHandler* sink,
                                 void* context) override;
    int32_t ApplyValueList(IksSysPropertyBag*, uint32_t, const uint32_t*, int32_t) override;
    int32_t NewPropertyBag(IUnknown**) override;
    int32_t ApplyTextNumber(const wchar_t*, uint32_t) override;
    int32_t Invoke() override;
    int32_t QueryTextPair(const wchar_t*, const wchar_t*, int32_t, int32_t*, CzuBStr*,
                          CzuBStr*) override;
    int32_t QueryBag(IksSysPropertyBag*, int32_t, int32_t*, CzuBStr*) override;
    int32_t ApplyTextTriple(const wchar_t*, const wchar_t*, const wchar_t*) override;
    int32_t GetBagText(IksSysPropertyBag*, uint32_t, CzuBStr*) override;
    int32_t ApplyTextFlag(const wchar_t*, int32_t) override;
    int32_t Reserved18() override;
    int32_t Reserved19() override;
    int32_t Reserved20() override;
    int32_t Reserved21() override;
    int32_t GetText(const wchar_t*, int32_t, uint32_t, CzuBStr*) override;
    int32_t ApplyTextsAndBag(const wchar_t*, const wchar_t*, int32_t, const wchar_t*,
                             IksSysPropertyBag*) override;
    int32_t ApplyTexts(const wchar_t*, const wchar_t*, int32_t, const wchar_t*) override;
    int32_t ApplyTextPair(const wchar_t*, const wchar_t*) override;
    int32_t QueryTextValue(const wchar_t*, uint64_t, int32_t*, CzuBStr*) override;
    int32_t ApplyFlag(int32_t) override;
    int32_t QueryBagFlags(IksSysPropertyBag*, int32_t, int32_t, int32_t*, CzuBStr*) override;
    int32_t Reserved29() override;
    int32_t Reserved30() override;
    int32_t Reserved31() override;
    int32_t Reserved32() override;
    int32_t QueryTextBag(const wchar_t*, IksSysPropertyBag*, int32_t, CzuBStr*,
                         IUnknown**) override;
    int32_t QueryTextNumber(const wchar_t*, uint32_t, int32_t*, CzuBStr*) override;
    int32_t ListBags(const wchar_t*, IksSysEnumItem**) override;
    int32_t Import(const wchar_t*, IksSysPropertyBagCollection*, IksSysPropertyBagCollection*,
                   uint32_t, uint32_t, const ImportRecord*, int32_t, int32_t*,
                   IksSysEnumItem**) override;
    int32_t QueryExtended(const wchar_t*, int32_t, uint32_t, const wchar_t*, uint32_t,
                          IksSysPropertyBag*, CzuBStr*, CzuBStr*) override;
    int32_t GetTextForPair(const wchar_t*, uint32_t, const wchar_t*, CzuBStr*) override;
    int32_t GetTextForNumber(const wchar_t*, uint32_t, CzuBStr*) override;

    // IksSysAuxiliary
    int32_t Reserved3() override;
    int32_t GetAuxiliaryText(const wchar_t*, uint32_t, CzuBStr*) override;

private:
    int32_t Register(const std::wstring& target, IksSysNotificationHandler* sink, void* context);
};

}  // namespace zusim
