// Binary interface of the system configuration library, libzusysapi.so.1.
// Fixed: docs/contract.md, "The system library's binary interface".
//
// Every interface is a class of pure virtual methods with no virtual
// destructor, so the Itanium vtable holds exactly the positions below;
// ReservedNN methods keep the positions the plug-in does not use, so that
// later ones line up. Statuses are int32_t, negative for failure. Text goes
// in as NUL-terminated wchar_t strings and comes out as CzuBStr, owned by the
// receiver. Objects handed out carry one reference for the receiver.
//
// Notify is called on the library's own threads, never on a thread that is
// inside a call into the library. Framework method 8 with a sink takes its own
// reference to the sink; with null sink and context it ends the registration
// and returns only after every Notify under way for it has returned.
#pragma once

#include <cstdint>

// The library's length-prefixed wide string; zu/core declares the same type
// and owns and frees the ones this system receives.
typedef wchar_t* CzuBStr;

// A 16-byte interface identifier. The members fall at offsets 0, 4, 6 and 8 with no padding
// between them, so both sides of the binary interface see the same bytes through a ZuIid pointer.
struct ZuIid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(ZuIid) == 16, "interface identifiers are 16 bytes");

// Compares the three integers before the eight trailing bytes, so identifiers that differ in data1
// are told apart without entering the loop.
inline bool operator==(const ZuIid& a, const ZuIid& b) noexcept
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}
inline bool operator!=(const ZuIid& a, const ZuIid& b) noexcept
{
    return !(a == b);
}

namespace zusys {
// Both 0 and 1 count as success, so failure has to be tested as status < 0; a test for status != 0
// would take kFalse for an error.
constexpr int32_t kOk = 0;
constexpr int32_t kFalse = 1;
// From here down to kOutOfMemory bit 31 is set, so the cast yields a negative number: 0x80004001
// becomes -2147467263.
constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFFu);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
}  // namespace zusys

// Declared ahead because the framework's signatures take pointers to these types before their
// definitions appear.
struct IksSysEnumItem;
struct IksSysEnumStringList;
struct IksSysPropertyBag;
struct IksSysPropertyBagCollection;
struct IksSysNotificationHandler;

// Element type of the array given to IksSysFramework3::Import: 8 + 8 + 4 + 4 = 24 bytes. Because
// the padding is a named member, an aggregate initialiser that leaves it out sets it to 0 instead
// of leaving stray bytes.
struct ImportRecord {
    uint64_t first;
    uint64_t firstAgain;
    uint32_t value;
    uint32_t padding;
};
static_assert(sizeof(ImportRecord) == 24, "ImportRecord is 24 bytes");

// Takes positions 0 to 2 in each table, so an interface derived directly from it starts at 3. A
// virtual destructor added here would occupy two entries and move the later positions by two.
// Objects are let go through Release, not with delete.
struct IUnknown {
    virtual int32_t QueryInterface(const ZuIid* iid, void** out) = 0;  // 0
    virtual uint32_t AddRef() = 0;                                     // 1
    virtual uint32_t Release() = 0;                                    // 2
};

// Single inheritance keeps one table pointer per object, and the methods carry on from position 3.
// A call goes through a position with the signature declared here, so a wrong parameter type does
// as much harm as a wrong order, and the linker reports neither.
struct IksSysFramework : IUnknown {
    virtual int32_t FindHardware(const wchar_t* target, IksSysEnumItem** items) = 0;  // 3
    virtual int32_t FindHardwareWithBag(const wchar_t* text, uint32_t value, IksSysPropertyBag* bag,
                                        IksSysEnumItem** items) = 0;                       // 4
    virtual int32_t ListStrings(const wchar_t* text, IksSysEnumStringList** strings) = 0;  // 5
    // The result is typed as plain IUnknown, so reach the property methods by asking it for
    // IID_IksSysPropertyBag through QueryInterface, not by a cast.
    virtual int32_t GetPropertyBag(const wchar_t* text, IUnknown** object) = 0;            // 6
    virtual int32_t ListInterfaces(const wchar_t* text, IksSysEnumItem** items) = 0;       // 7
    // Whatever context points at has to stay alive until the call that ends the registration has
    // returned, since a Notify may still be using it up to then.
    virtual int32_t RegisterNotification(const wchar_t* target, IksSysNotificationHandler* sink,
                                         void* context) = 0;  // 8
    virtual int32_t ApplyValueList(IksSysPropertyBag* bag, uint32_t count, const uint32_t* values,
                                   int32_t flag) = 0;                          // 9
    virtual int32_t NewPropertyBag(IUnknown** object) = 0;                     // 10
    virtual int32_t ApplyTextNumber(const wchar_t* text, uint32_t value) = 0;  // 11
    virtual int32_t Invoke() = 0;                                              // 12
    // Two texts can come out of one call, and the receiver has to free both, even if it wants just
    // one.
    virtual int32_t QueryTextPair(const wchar_t* a, const wchar_t* b, int32_t n, int32_t* outFlag,
                                  CzuBStr* text1, CzuBStr* text2) = 0;  // 13
    virtual int32_t QueryBag(IksSysPropertyBag* bag, int32_t flag, int32_t* outFlag,
                             CzuBStr* text) = 0;  // 14
    virtual int32_t ApplyTextTriple(const wchar_t* a, const wchar_t* b,
                                    const wchar_t* c) = 0;                                  // 15
    virtual int32_t GetBagText(IksSysPropertyBag* bag, uint32_t value, CzuBStr* text) = 0;  // 16
    virtual int32_t ApplyTextFlag(const wchar_t* text, int32_t flag) = 0;                   // 17
    // Four placeholders, 18 to 21. Dropping one would turn a call to GetText, at 22, into a call
    // to position 21.
    virtual int32_t Reserved18() = 0;                                                       // 18
    virtual int32_t Reserved19() = 0;                                                       // 19
    virtual int32_t Reserved20() = 0;                                                       // 20
    virtual int32_t Reserved21() = 0;                                                       // 21
    virtual int32_t GetText(const wchar_t* text, int32_t flag, uint32_t value,
                            CzuBStr* out) = 0;  // 22
    virtual int32_t ApplyTextsAndBag(const wchar_t* a, const wchar_t* b, int32_t flag,
                                     const wchar_t* c,
                                     IksSysPropertyBag* bag) = 0;  // 23
    virtual int32_t ApplyTexts(const wchar_t* a, const wchar_t* b, int32_t flag,
                               const wchar_t* c) = 0;                       // 24
    virtual int32_t ApplyTextPair(const wchar_t* a, const wchar_t* b) = 0;  // 25
    virtual int32_t QueryTextValue(const wchar_t* text, uint64_t value, int32_t* out,
                                   CzuBStr* outText) = 0;  // 26
    virtual int32_t ApplyFlag(int32_t flag) = 0;           // 27
};

// Positions 29 to 32 are unused and named by their number: no near miss of the earlier ones.
// NOLINTBEGIN(bugprone-virtual-near-miss)
struct IksSysFramework2 : IksSysFramework {
    // Follows directly on the base, which fills 0 to 27. A method appended to IksSysFramework
    // would therefore shift this table and those of the later framework levels.
    virtual int32_t QueryBagFlags(IksSysPropertyBag* bag, int32_t a, int32_t b, int32_t* outFlag,
                                  CzuBStr* text) = 0;  // 28
    virtual int32_t Reserved29() = 0;                  // 29
    virtual int32_t Reserved30() = 0;                  // 30
    virtual int32_t Reserved31() = 0;                  // 31
    virtual int32_t Reserved32() = 0;                  // 32
    // Can hand out a text and an object together, which are let go in different ways: the text is
    // freed, the object released.
    virtual int32_t QueryTextBag(const wchar_t* text, IksSysPropertyBag* bag, int32_t flag,
                                 CzuBStr* outText,
                                 IUnknown** object) = 0;  // 33
    virtual int32_t QueryTextNumber(const wchar_t* text, uint32_t value, int32_t* out,
                                    CzuBStr* outText) = 0;  // 34
};
// NOLINTEND(bugprone-virtual-near-miss)

struct IksSysFramework3 : IksSysFramework2 {
    virtual int32_t ListBags(const wchar_t* text, IksSysEnumItem** items) = 0;  // 35
    // Entries of records lie 24 bytes apart, the size asserted for ImportRecord, so a count of 3
    // covers 72 bytes.
    virtual int32_t Import(const wchar_t* text, IksSysPropertyBagCollection* first,
                           IksSysPropertyBagCollection* second, uint32_t value, uint32_t count,
                           const ImportRecord* records, int32_t flag, int32_t* inOut,
                           IksSysEnumItem** results) = 0;  // 36
};

// A pointer to this level also serves as a pointer to the earlier ones. The other direction needs
// QueryInterface: an object that stops at IksSysFramework3 has a table ending at 36, and a call to
// 37 would read past it.
struct IksSysFramework4 : IksSysFramework3 {
    virtual int32_t QueryExtended(const wchar_t* a, int32_t flag, uint32_t x, const wchar_t* b,
                                  uint32_t y, IksSysPropertyBag* bag, CzuBStr* text1,
                                  CzuBStr* text2) = 0;  // 37
};

// Completes the framework chain at 40 positions, 0 to 39.
struct IksSysFramework5 : IksSysFramework4 {
    virtual int32_t GetTextForPair(const wchar_t* a, uint32_t value, const wchar_t* b,
                                   CzuBStr* out) = 0;                                         // 38
    virtual int32_t GetTextForNumber(const wchar_t* text, uint32_t value, CzuBStr* out) = 0;  // 39
};

// Derives from IUnknown and not from the framework chain, so its numbering starts again at 3.
// Position 4 here and position 4 of IksSysFramework are different methods, and a framework pointer
// must not be cast to this type.
struct IksSysAuxiliary : IUnknown {
    virtual int32_t Reserved3() = 0;                                                          // 3
    virtual int32_t GetAuxiliaryText(const wchar_t* text, uint32_t value, CzuBStr* out) = 0;  // 4
};

// Declares a forward step and no way back, so going through the items a second time takes a new
// enumerator.
struct IksSysEnumItem : IUnknown {
    // For a count above 1, item has to point at room for that many pointers, not at a single one.
    virtual int32_t Next(uint32_t count, IUnknown** item, uint32_t* fetched) = 0;  // 3
};

struct IksSysEnumStringList : IUnknown {
    // Sits at the same position as IksSysEnumItem::Next but yields texts, which the receiver frees
    // instead of releasing.
    virtual int32_t Next(uint32_t count, CzuBStr* text, uint32_t* fetched) = 0;  // 3
};

struct IksSysPropertyBag : IUnknown {
    virtual int32_t Reserved3() = 0;               // 3
    // Not to be read as a boolean: the body of if (bag->HasProperty(id)) would run when the
    // property is missing.
    virtual int32_t HasProperty(uint32_t id) = 0;  // 4: 0 when present
    // Eleven placeholders, 5 to 15, bring GetInt32 to position 5 + 11 = 16.
    virtual int32_t Reserved5() = 0;
    virtual int32_t Reserved6() = 0;
    virtual int32_t Reserved7() = 0;
    virtual int32_t Reserved8() = 0;
    virtual int32_t Reserved9() = 0;
    virtual int32_t Reserved10() = 0;
    virtual int32_t Reserved11() = 0;
    virtual int32_t Reserved12() = 0;
    virtual int32_t Reserved13() = 0;
    virtual int32_t Reserved14() = 0;
    virtual int32_t Reserved15() = 0;
    virtual int32_t GetInt32(uint32_t id, int32_t* value) = 0;    // 16
    virtual int32_t GetUInt32(uint32_t id, uint32_t* value) = 0;  // 17
    // These two bring GetText to position 20.
    virtual int32_t Reserved18() = 0;
    virtual int32_t Reserved19() = 0;
    virtual int32_t GetText(uint32_t id, CzuBStr* text) = 0;  // 20
};

// Made by zusysCreatePropertyBagCollection, filled one bag at a time through AddBag, and taken by
// Import as either of its two collections.
struct IksSysPropertyBagCollection : IUnknown {
    virtual int32_t Reserved3() = 0;                     // 3
    virtual int32_t Reserved4() = 0;                     // 4
    virtual int32_t AddBag(IksSysPropertyBag* bag) = 0;  // 5
};

// Calls run the other way here: the client implements the interface and the library calls it. As
// the library holds its own reference and works on its own threads, AddRef and Release of a sink
// have to be thread-safe.
struct IksSysNotificationHandler : IUnknown {
    virtual int32_t Notify(void* context, int32_t eventKind, IksSysEnumStringList* names) = 0;  // 3
};

// Interface identifiers, as the library publishes them.
inline constexpr ZuIid IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Each framework level has its own identifier. Asking for a level through QueryInterface is how a
// caller learns whether its added positions exist, for example 38 and 39 for IksSysFramework5.
inline constexpr ZuIid IID_IksSysFramework = {
    0x67ab99eb, 0x7592, 0x4b6a, {0xbf, 0xaf, 0x92, 0x8d, 0xe8, 0x19, 0x9a, 0xe5}};
inline constexpr ZuIid IID_IksSysFramework2 = {
    0x004b2779, 0x7461, 0x41a6, {0x97, 0x27, 0xbc, 0x8e, 0x42, 0xee, 0x38, 0x4e}};
inline constexpr ZuIid IID_IksSysFramework3 = {
    0x127b90ff, 0x88a5, 0x4d44, {0xaa, 0x2a, 0x47, 0xb3, 0x94, 0xc5, 0xaf, 0x5c}};
inline constexpr ZuIid IID_IksSysFramework4 = {
    0x3a715b79, 0xbefa, 0x4bcd, {0x9d, 0x1a, 0x9d, 0x02, 0x1c, 0x17, 0x1c, 0xf2}};
inline constexpr ZuIid IID_IksSysFramework5 = {
    0xed46dbd8, 0x659f, 0x4149, {0x8f, 0x49, 0xd7, 0xfe, 0xe8, 0x1b, 0x0b, 0x9a}};
inline constexpr ZuIid IID_IksSysAuxiliary = {
    0x037a197f, 0x187a, 0x482e, {0xab, 0x4f, 0xb7, 0xbe, 0x3c, 0xc4, 0x88, 0x03}};
inline constexpr ZuIid IID_IksSysEnumItem = {
    0x2dded5a9, 0x948c, 0x49ef, {0xbe, 0x07, 0xdd, 0xa0, 0x34, 0xfb, 0x6f, 0x66}};
inline constexpr ZuIid IID_IksSysEnumStringList = {
    0xb60b4fa1, 0x2c52, 0x4b76, {0xb4, 0x7c, 0xa8, 0x2a, 0x64, 0x91, 0x06, 0x6f}};
inline constexpr ZuIid IID_IksSysPropertyBag = {
    0x80393efd, 0x3696, 0x4ae8, {0x90, 0xfb, 0x75, 0xf2, 0x81, 0x04, 0xb6, 0x95}};
inline constexpr ZuIid IID_IksSysPropertyBagCollection = {
    0x9dc10f6e, 0x536f, 0x4a79, {0xbf, 0x8c, 0x0b, 0x5d, 0xaa, 0x61, 0x9b, 0x6c}};
inline constexpr ZuIid IID_IksSysNotificationHandler = {
    0x0f2cabf2, 0x72f6, 0x4823, {0xbe, 0x85, 0x61, 0xc0, 0x5a, 0x39, 0x2b, 0xfb}};

// C linkage keeps the exported names unmangled, so they can be looked up by their plain spelling;
// default visibility exports them even from a build that hides symbols by default.
#define ZUSYS_API extern "C" __attribute__((visibility("default")))

// Hands out the base IksSysFramework in spite of the 2 in its name; the later levels are asked for
// through QueryInterface on the result.
ZUSYS_API int32_t zusysInstantiateFramework2(uint8_t flag1, uint8_t flag2, IksSysFramework** out);
ZUSYS_API int32_t zusysCreatePropertyBagCollection(IksSysPropertyBagCollection** out);
