// The framework interface with its four extensions, and the auxiliary
// interface, with every method past IUnknown's answering "not implemented"
// (0x80004001): the base of a stand-in or fake framework, which overrides
// only the positions it implements and IUnknown's three. Holds no state; any
// thread may call.
#pragma once

#include <cstdint>

#include "sysapi/SysApi.h"

namespace platform {

// NOLINTBEGIN(bugprone-virtual-near-miss): the positions are the interface's.
class NotImplementedFramework : public IksSysFramework5 {
public:
    // The enumerator slot is not written, so a caller must set it beforehand or test the status
    // before reading it.
    int32_t FindHardware(const wchar_t*, IksSysEnumItem**) override { return kNo; }
    int32_t FindHardwareWithBag(const wchar_t*, uint32_t, IksSysPropertyBag*,
                                IksSysEnumItem**) override
    {
        return kNo;
    }
    int32_t ListStrings(const wchar_t*, IksSysEnumStringList**) override { return kNo; }
    int32_t GetPropertyBag(const wchar_t*, IUnknown**) override { return kNo; }
    int32_t ListInterfaces(const wchar_t*, IksSysEnumItem**) override { return kNo; }
    // The handler is neither kept nor called and no reference to it is taken, so a caller has no
    // registration to undo after this answer.
    int32_t RegisterNotification(const wchar_t*, IksSysNotificationHandler*, void*) override
    {
        return kNo;
    }
    // Neither the bag nor the value list is looked at, so a null pointer or a zero count gets the
    // same answer as valid arguments.
    int32_t ApplyValueList(IksSysPropertyBag*, uint32_t, const uint32_t*, int32_t) override
    {
        return kNo;
    }
    int32_t NewPropertyBag(IUnknown**) override { return kNo; }
    int32_t ApplyTextNumber(const wchar_t*, uint32_t) override { return kNo; }
    int32_t Invoke() override { return kNo; }
    // No text is produced and neither the number nor the two strings are written; whatever the
    // caller put there is still there afterwards.
    int32_t QueryTextPair(const wchar_t*, const wchar_t*, int32_t, int32_t*, CzuBStr*,
                          CzuBStr*) override
    {
        return kNo;
    }
    int32_t QueryBag(IksSysPropertyBag*, int32_t, int32_t*, CzuBStr*) override { return kNo; }
    int32_t ApplyTextTriple(const wchar_t*, const wchar_t*, const wchar_t*) override { return kNo; }
    int32_t GetBagText(IksSysPropertyBag*, uint32_t, CzuBStr*) override { return kNo; }
    int32_t ApplyTextFlag(const wchar_t*, int32_t) override { return kNo; }
    // Keeps this position filled, so that a call through the interface table gets a defined status
    // here. The override keyword makes the compiler reject a signature that drifts from the
    // interface's.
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
    int32_t QueryBagFlags(IksSysPropertyBag*, int32_t, int32_t, int32_t*, CzuBStr*) override
    {
        return kNo;
    }
    int32_t Reserved29() override { return kNo; }
    int32_t Reserved30() override { return kNo; }
    int32_t Reserved31() override { return kNo; }
    int32_t Reserved32() override { return kNo; }
    int32_t QueryTextBag(const wchar_t*, IksSysPropertyBag*, int32_t, CzuBStr*, IUnknown**) override
    {
        return kNo;
    }
    int32_t QueryTextNumber(const wchar_t*, uint32_t, int32_t*, CzuBStr*) override { return kNo; }
    int32_t ListBags(const wchar_t*, IksSysEnumItem**) override { return kNo; }
    // The collections and records are not read, and the number and the enumerator slot stay as the
    // caller left them. An override that reports success has to fill them itself.
    int32_t Import(const wchar_t*, IksSysPropertyBagCollection*, IksSysPropertyBagCollection*,
                   uint32_t, uint32_t, const ImportRecord*, int32_t, int32_t*,
                   IksSysEnumItem**) override
    {
        return kNo;
    }
    int32_t QueryExtended(const wchar_t*, int32_t, uint32_t, const wchar_t*, uint32_t,
                          IksSysPropertyBag*, CzuBStr*, CzuBStr*) override
    {
        return kNo;
    }
    int32_t GetTextForPair(const wchar_t*, uint32_t, const wchar_t*, CzuBStr*) override
    {
        return kNo;
    }
    int32_t GetTextForNumber(const wchar_t*, uint32_t, CzuBStr*) override { return kNo; }

protected:
    // Protected, so the class can only be created as the base of a derived one.
    NotImplementedFramework() = default;
    // Protected, so outside code cannot delete an object through a pointer to this base; the
    // derived class decides how its objects end.
    ~NotImplementedFramework() = default;

private:
    // As a signed 32-bit value 0x80004001 is -2147467263, so a caller that tests for a status
    // below 0, as QueryInterfaceRef does, takes it as a failure.
    static constexpr int32_t kNo = zusys::kNotImplemented;
};

// Separate from the framework base, so a class can derive from either or from both; with both, one
// override of each IUnknown method serves the two interfaces.
class NotImplementedAuxiliary : public IksSysAuxiliary {
public:
    // Names the constant in full because kNo is private to NotImplementedFramework.
    int32_t Reserved3() override { return zusys::kNotImplemented; }
    int32_t GetAuxiliaryText(const wchar_t*, uint32_t, CzuBStr*) override
    {
        return zusys::kNotImplemented;
    }

protected:
    NotImplementedAuxiliary() = default;
    ~NotImplementedAuxiliary() = default;
};
// NOLINTEND(bugprone-virtual-near-miss)

}  // namespace platform
