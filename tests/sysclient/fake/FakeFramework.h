// The framework object with its four extensions and the auxiliary
// interface, all on one count.
//
// Every method records "position(arguments)" (see Render.h), writes every
// output it has whatever its status (so a test sees which outputs the
// caller stored), and returns statusAt[position], 0 by default. The same
// outputs serve every position: outInt for int32 outputs, text1 / text2 for
// the first / second text output, objectAt[position] for object outputs,
// items / strings for enumerator outputs. QueryInterface records the role of
// every interface asked for besides IUnknown ("ext1".."ext4", "aux", "other").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/sysclient/fake/FakeCom.h"

namespace fake {

// The key of the auxiliary's position 4 in statusAt; recorded as "aux4(...)".
inline constexpr int kAuxiliaryPosition4 = 104;

class FakeFramework final : public FakeCom<IksSysFramework5, IksSysAuxiliary> {
public:
    explicit FakeFramework(std::string name = "framework")
        : FakeCom(std::move(name))
    {
    }

    // Keyed by position, and an entry stays in force until it is removed: statusAt[8] = kFail
    // fails registrations and unregistrations alike, since both arrive at position 8. The
    // auxiliary numbers its methods from its own start, hence the separate key 104.
    std::map<int, int32_t> statusAt;
    int32_t outInt = 7;
    // The last unit lies outside ASCII, so a caller's conversion shows: it must come out as the
    // UTF-8 bytes C3 A9.
    std::optional<std::wstring> text1 = std::wstring(L"one\u00e9");
    // When set, the length word of the first text, independent of its real length: 2 with "abcdef"
    // leaves all six units in the buffer but announces two.
    std::optional<uint32_t> text1LengthWord;
    std::optional<std::wstring> text2 = std::wstring(L"two");
    // The objects stay owned by the test; what the caller receives is a reference it has to give
    // back.
    std::map<int, IUnknown*> objectAt;
    IksSysEnumItem* items = nullptr;
    IksSysEnumStringList* strings = nullptr;
    int32_t importInOut = 0;
    // Interfaces to be refused; a refused query still appears in queries.
    std::vector<ZuIid> refused;

    // In order of arrival, failing calls included, so one comparison checks arguments, order and
    // the absence of further calls.
    std::vector<std::string> calls;
    std::vector<std::string> queries;
    // Borrowed: no reference is taken, so it is valid only while the handle or the test holds one.
    IksSysNotificationHandler* lastSink = nullptr;
    void* lastContext = nullptr;

    // Positions count on from IUnknown's 0 to 2 in the order below, with gaps at 18 to 21 and 29
    // to 32 for the reserved ones. That gives GetPropertyBag 6, RegisterNotification 8,
    // NewPropertyBag 10 and QueryTextBag 33, the keys the tests use.
    int32_t FindHardware(const wchar_t* target, IksSysEnumItem** out) override;
    int32_t FindHardwareWithBag(const wchar_t* text, uint32_t value, IksSysPropertyBag* bag,
                                IksSysEnumItem** out) override;
    int32_t ListStrings(const wchar_t* text, IksSysEnumStringList** out) override;
    int32_t GetPropertyBag(const wchar_t* text, IUnknown** object) override;
    int32_t ListInterfaces(const wchar_t* text, IksSysEnumItem** out) override;
    // Also serves unregistration, which arrives with a null sink and a null context.
    int32_t RegisterNotification(const wchar_t* target, IksSysNotificationHandler* sink,
                                 void* context) override;
    int32_t ApplyValueList(IksSysPropertyBag* bag, uint32_t count, const uint32_t* values,
                           int32_t flag) override;
    int32_t NewPropertyBag(IUnknown** object) override;
    int32_t ApplyTextNumber(const wchar_t* text, uint32_t value) override;
    int32_t Invoke() override;
    int32_t QueryTextPair(const wchar_t* a, const wchar_t* b, int32_t n, int32_t* outFlag,
                          CzuBStr* first, CzuBStr* second) override;
    int32_t QueryBag(IksSysPropertyBag* bag, int32_t flag, int32_t* outFlag,
                     CzuBStr* text) override;
    int32_t ApplyTextTriple(const wchar_t* a, const wchar_t* b, const wchar_t* c) override;
    int32_t GetBagText(IksSysPropertyBag* bag, uint32_t value, CzuBStr* text) override;
    int32_t ApplyTextFlag(const wchar_t* text, int32_t flag) override;
    int32_t GetText(const wchar_t* text, int32_t flag, uint32_t value, CzuBStr* out) override;
    int32_t ApplyTextsAndBag(const wchar_t* a, const wchar_t* b, int32_t flag, const wchar_t* c,
                             IksSysPropertyBag* bag) override;
    int32_t ApplyTexts(const wchar_t* a, const wchar_t* b, int32_t flag, const wchar_t* c) override;
    int32_t ApplyTextPair(const wchar_t* a, const wchar_t* b) override;
    int32_t QueryTextValue(const wchar_t* text, uint64_t value, int32_t* out,
                           CzuBStr* outText) override;
    int32_t ApplyFlag(int32_t flag) override;
    int32_t QueryBagFlags(IksSysPropertyBag* bag, int32_t a, int32_t b, int32_t* outFlag,
                          CzuBStr* text) override;
    int32_t QueryTextBag(const wchar_t* text, IksSysPropertyBag* bag, int32_t flag,
                         CzuBStr* outText, IUnknown** object) override;
    int32_t QueryTextNumber(const wchar_t* text, uint32_t value, int32_t* out,
                            CzuBStr* outText) override;
    int32_t ListBags(const wchar_t* text, IksSysEnumItem** out) override;
    int32_t Import(const wchar_t* text, IksSysPropertyBagCollection* first,
                   IksSysPropertyBagCollection* second, uint32_t value, uint32_t count,
                   const ImportRecord* records, int32_t flag, int32_t* inOut,
                   IksSysEnumItem** results) override;
    int32_t QueryExtended(const wchar_t* a, int32_t flag, uint32_t x, const wchar_t* b, uint32_t y,
                          IksSysPropertyBag* bag, CzuBStr* first, CzuBStr* second) override;
    int32_t GetTextForPair(const wchar_t* a, uint32_t value, const wchar_t* b,
                           CzuBStr* out) override;
    int32_t GetTextForNumber(const wchar_t* text, uint32_t value, CzuBStr* out) override;
    int32_t GetAuxiliaryText(const wchar_t* text, uint32_t value, CzuBStr* out) override;

    FAKE_UNUSED_SLOT(Reserved18)
    FAKE_UNUSED_SLOT(Reserved19)
    FAKE_UNUSED_SLOT(Reserved20)
    FAKE_UNUSED_SLOT(Reserved21)
    FAKE_UNUSED_SLOT(Reserved29)
    FAKE_UNUSED_SLOT(Reserved30)
    FAKE_UNUSED_SLOT(Reserved31)
    FAKE_UNUSED_SLOT(Reserved32)
    FAKE_UNUSED_SLOT(Reserved3)

protected:
    // The result is untyped, so this has to be cast to the wanted interface first: with two
    // interface bases, the auxiliary's address differs from the framework's.
    void* Answer(const ZuIid& iid) override;

private:
    // Takes the arguments already rendered. An output must be rendered before it is written,
    // because Out reports any value that is not cleared as "dirty-out".
    int32_t Finish(int position, const std::vector<std::string>& arguments);
    // The caller must pass a valid pointer; there is no null check.
    void WriteInt(int32_t* out) const { *out = outInt; }
    void WriteText1(CzuBStr* out) const;
    void WriteText2(CzuBStr* out) const;
    // Needs the position, unlike the other writers, because objects are chosen per position.
    void WriteObject(int position, IUnknown** out) const;
};

}  // namespace fake
