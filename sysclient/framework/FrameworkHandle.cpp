/*
 * Carries out the framework operations on a COM-style interface, turning texts, flags and statuses
 * between C++ and library form. An operation typically converts its texts to named wide strings,
 * calls the library with owners ready for the outputs, checks the status against its own call site
 * and converts what came back. Newer operations first ask the framework object for an extension
 * interface. Notification registrations are the state kept between calls: the registrations list
 * and the sink's served list change together, through Keep and UnregisterNotification.
 */
#include "sysclient/framework/FrameworkHandle.h"

#include <algorithm>
#include <utility>

#include "sysclient/BStrText.h"
#include "sysclient/ImportException.h"
#include "sysclient/InvalidArgException.h"
#include "sysclient/StringList.h"
#include "sysclient/ThrowIfFailed.h"
#include "sysclient/framework/FrameworkCallSites.h"
#include "sysclient/framework/HardwareSearch.h"
#include "zu/core/CzuBStr.h"
#include "zu/core/NumericCast.h"
#include "zu/core/Utf8ToWide.h"

namespace sysclient {

namespace {

using zu::core::CzuBStrOwner;

// Callers keep the result in a named local, because the pointer from c_str() has to stay valid
// throughout the library call.
std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    zu::core::Utf8ToWide(text.data(), text.size(), wide);
    return wide;
}

// The library takes flags as 32-bit integers; this gives it exactly 1 or 0.
int32_t FlagArg(bool flag)
{
    return flag ? 1 : 0;
}

// The library's object as a property-bag handle; an object without the
// interface makes the handle throw UnexpectedException.
PropertyBagHandle BagOf(const ComRef<IUnknown>& object)
{
    // A null object gives a null bag here, so a call that succeeds without delivering an object
    // also ends in UnexpectedException. The queried reference is held until the handle has been
    // made.
    const ComRef<IksSysPropertyBag> bag =
        QueryInterfaceRef<IksSysPropertyBag>(object.get(), IID_IksSysPropertyBag);
    return PropertyBagHandle(bag.get());
}

// Stores the delivered text before the check, which takes it as the
// description of a failure.
void StoreThenCheck(int32_t status, const SourceLocation& site, const CzuBStrOwner& text,
                    std::string& out)
{
    // If the conversion throws, out keeps its old value and that exception replaces the report of
    // the status.
    out = TextUpToNul(text.get());
    ThrowIfFailed(status, site, text.get());
}

}  // namespace

// The definitions below are members of the specialisation for PropertyBagHandle, which is why they
// carry no template<> line. Item in their parameters is PropertyBagHandle.
typedef FrameworkHandle<PropertyBagHandle> Handle;

// If the check throws, the destructor does not run; the member owner itself releases any interface
// delivered with the failing status.
Handle::FrameworkHandle(bool flag1, bool flag2)
{
    ThrowIfFailed(
        zusysInstantiateFramework2(FlagArg(flag1), FlagArg(flag2), frameworkInterface.receive()),
        site::kInstantiate);
}

Handle::~FrameworkHandle()
{
    // The explicit resets fix the order, sink before framework, independently of the order in
    // which the members are declared.
    notificationSink.reset();
    frameworkInterface.reset();
}

template <class Interface>
ComRef<Interface> Handle::Extension(const ZuIid& iid, const SourceLocation& site) const
{
    // Queried anew for each operation, and the caller's ComRef keeps the interface alive during
    // its call. The status passed on the next line is negative, so a missing interface always
    // throws and callers need no null check.
    ComRef<Interface> extension = QueryInterfaceRef<Interface>(frameworkInterface.get(), iid);
    if (!extension) ThrowIfFailed(zusys::kNoInterface, site);
    return extension;
}

PropertyBagHandle Handle::NewPropertyBag()
{
    // Holds the delivered reference only until BagOf has made the handle, then releases it on
    // every way out.
    ComRef<IUnknown> object;
    ThrowIfFailed(frameworkInterface->NewPropertyBag(object.receive()), site::kNewPropertyBag);
    return BagOf(object);
}

std::vector<PropertyBagHandle> Handle::FindHardware(const std::string& target)
{
    const std::wstring wideTarget = Wide(target);
    ComRef<IksSysEnumItem> items;
    // On failure the check throws before any result is built, and items releases whatever was
    // delivered.
    ThrowIfFailed(frameworkInterface->FindHardware(wideTarget.c_str(), items.receive()),
                  site::kFindHardware);
    std::vector<PropertyBagHandle> result;
    CollectBags(items.get(), result);
    return result;
}

std::vector<PropertyBagHandle> Handle::FindHardwareWithBag(const std::string& text, uint32_t value,
                                                           const Item& bag)
{
    const std::wstring wideText = Wide(text);
    ComRef<IksSysEnumItem> items;
    ThrowIfFailed(frameworkInterface->FindHardwareWithBag(wideText.c_str(), value, bag.get(),
                                                          items.receive()),
                  site::kFindHardwareWithBag);
    std::vector<PropertyBagHandle> result;
    CollectBags(items.get(), result);
    return result;
}

std::vector<std::string> Handle::ListStrings(const std::string& text)
{
    const std::wstring wideText = Wide(text);
    ComRef<IksSysEnumStringList> strings;
    ThrowIfFailed(frameworkInterface->ListStrings(wideText.c_str(), strings.receive()),
                  site::kListStrings);
    // Success without an enumerator counts as an empty list; DrainStringList takes a reference and
    // cannot be given null.
    if (!strings) return {};
    return DrainStringList(*strings.get());
}

PropertyBagHandle Handle::GetPropertyBag(const std::string& text)
{
    const std::wstring wideText = Wide(text);
    ComRef<IUnknown> object;
    ThrowIfFailed(frameworkInterface->GetPropertyBag(wideText.c_str(), object.receive()),
                  site::kGetPropertyBag);
    return BagOf(object);
}

ItemReferences Handle::ListInterfaces(const std::string& text)
{
    const std::wstring wideText = Wide(text);
    ComRef<IksSysEnumItem> items;
    ThrowIfFailed(frameworkInterface->ListInterfaces(wideText.c_str(), items.receive()),
                  site::kListInterfaces);
    // The objects are returned as plain IUnknown references and not passed through BagOf, so one
    // without the property-bag interface does not raise UnexpectedException here.
    ItemReferences result;
    CollectItems(items.get(), result);
    return result;
}

void Handle::RegisterNotification(const std::string& target, FrameworkNotificationHandler* handler)
{
    // Built first, so that a failing text conversion leaves the sink and the registrations as they
    // were.
    Registration registration{target, Wide(target), handler};
    // One sink serves all registrations of this handle. It is made on first use and must exist
    // before Keep, which calls Serve on it.
    if (!notificationSink) notificationSink = CreateNotificationSink();
    // Recorded and served before the library hears of it, because a notification may arrive while
    // the call below is still running and Notify ignores handlers that are not served. If the
    // library refuses, the record and the serving remain until the target is unregistered or
    // registered again.
    const Registration& kept = Keep(std::move(registration));
    // The handler goes out as a FrameworkNotificationHandler pointer, the very type to which
    // Notify casts its context back. Passing a derived class's pointer instead could give a
    // different address.
    ThrowIfFailed(frameworkInterface->RegisterNotification(kept.wideTarget.c_str(),
                                                           notificationSink.get(), handler),
                  site::kRegisterNotification);
}

// Must not be called from within OnNotification: Forget may wait for the calls under way, and that
// call would be waiting for itself.
void Handle::UnregisterNotification(const std::string& target)
{
    const RegistrationIterator registration = FindRegistration(target);
    const bool registered = registration != registrations.end();
    // A registered target reuses its stored wide text, so taking it back needs no conversion that
    // could fail. Otherwise converted owns the text that wideTarget points to.
    const std::wstring converted = registered ? std::wstring() : Wide(target);
    const wchar_t* const wideTarget =
        registered ? registration->wideTarget.c_str() : converted.c_str();
    // A null sink and context withdraw the registration. The status is dropped on purpose, so that
    // the handler is still forgotten below, and a target unknown to this handle is sent all the
    // same.
    static_cast<void>(frameworkInterface->RegisterNotification(wideTarget, nullptr, nullptr));
    if (!registered) return;
    // Comes after the library was told and before the erase, which would destroy the record the
    // handler is read from. Once it returns, the handler is out of use here unless another
    // registration names it.
    notificationSink->Forget(registration->handler);
    registrations.erase(registration);
}

Handle::RegistrationIterator Handle::FindRegistration(const std::string& target) noexcept
{
    // Targets are compared exactly as UTF-8 strings. At most one record can match, since Keep
    // reuses the record of a known target.
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const Registration& r) { return r.target == target; });
}

// Records a registration, or gives a known target its new handler, and keeps the sink's servings
// in step: one for each record. The returned reference holds only until registrations next
// changes.
const Handle::Registration& Handle::Keep(Registration registration)
{
    const RegistrationIterator earlier = FindRegistration(registration.target);
    if (earlier == registrations.end()) {
        // Makes the room before serving. With two records, space for a third is ensured here, so
        // push_back need not allocate after Serve and cannot leave a serving without its record.
        registrations.reserve(registrations.size() + 1);
        notificationSink->Serve(registration.handler);
        registrations.push_back(std::move(registration));
        return registrations.back();
    }
    // Serving comes before forgetting. When the same handler is registered again its servings go
    // from 1 to 2 and back to 1, so it never drops out and Forget does not wait. If Serve throws,
    // the earlier registration is unchanged.
    notificationSink->Serve(registration.handler);
    notificationSink->Forget(earlier->handler);
    // Changed only after the old handler was forgotten, as Forget reads it from this record. The
    // stored target texts stay, being equal to the new ones.
    earlier->handler = registration.handler;
    return *earlier;
}

void Handle::ApplyValueList(const Item& bag, const std::vector<uint32_t>& values, bool flag)
{
    // Refused before the library is reached, with a status and a call site of its own.
    if (values.empty()) throw InvalidArgException(zusys::kInvalidArg, site::kEmptyValueList);
    ThrowIfFailed(
        frameworkInterface->ApplyValueList(bag.get(), zu::core::NumericCast(values.size()),
                                           values.data(), FlagArg(flag)),
        site::kApplyValueList);
}

void Handle::ApplyTextNumber(const std::string& text, uint32_t value)
{
    const std::wstring wideText = Wide(text);
    ThrowIfFailed(frameworkInterface->ApplyTextNumber(wideText.c_str(), value),
                  site::kApplyTextNumber);
}

void Handle::Invoke()
{
    ThrowIfFailed(frameworkInterface->Invoke(), site::kInvoke);
}

void Handle::QueryTextPair(const std::string& a, const std::string& b, int32_t n, bool& outFlag,
                           std::string& text1, std::string& text2)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    int32_t flagValue = 0;
    CzuBStrOwner first;
    CzuBStrOwner second;
    // No description is passed, so a failure has an empty message and the texts delivered with it
    // are dropped.
    ThrowIfFailed(frameworkInterface->QueryTextPair(wideA.c_str(), wideB.c_str(), n, &flagValue,
                                                    first.address(), second.address()),
                  site::kQueryTextPair);
    // Both conversions finish before the first output is stored. If the second one throws,
    // outFlag, text1 and text2 all keep their old values.
    std::string firstText = TextUpToNul(first.get());
    std::string secondText = TextUpToNul(second.get());
    outFlag = flagValue != 0;
    text1 = std::move(firstText);
    text2 = std::move(secondText);
}

void Handle::QueryBag(const Item& bag, bool flag, bool& outFlag, std::string& text)
{
    int32_t flagValue = 0;
    CzuBStrOwner delivered;
    const int32_t status =
        frameworkInterface->QueryBag(bag.get(), FlagArg(flag), &flagValue, delivered.address());
    // Stored ahead of the check, so unlike in QueryTextPair a failing status still changes
    // outFlag. It becomes false if the library wrote nothing.
    outFlag = flagValue != 0;
    StoreThenCheck(status, site::kQueryBag, delivered, text);
}

void Handle::ApplyTextTriple(const std::string& a, const std::string& b, const std::string& c)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    const std::wstring wideC = Wide(c);
    ThrowIfFailed(frameworkInterface->ApplyTextTriple(wideA.c_str(), wideB.c_str(), wideC.c_str()),
                  site::kApplyTextTriple);
}

std::string Handle::GetBagText(const Item& bag, uint32_t value)
{
    CzuBStrOwner delivered;
    ThrowIfFailed(frameworkInterface->GetBagText(bag.get(), value, delivered.address()),
                  site::kGetBagText);
    // Goes through TextByLength, while the other operations that deliver single texts use
    // TextUpToNul, directly or within StoreThenCheck.
    return TextByLength(delivered.get());
}

void Handle::ApplyTextFlag(const std::string& text, bool flag)
{
    const std::wstring wideText = Wide(text);
    ThrowIfFailed(frameworkInterface->ApplyTextFlag(wideText.c_str(), FlagArg(flag)),
                  site::kApplyTextFlag);
}

std::string Handle::GetText(const std::string& text, bool flag, uint32_t value)
{
    const std::wstring wideText = Wide(text);
    CzuBStrOwner delivered;
    ThrowIfFailed(
        frameworkInterface->GetText(wideText.c_str(), FlagArg(flag), value, delivered.address()),
        site::kGetText);
    return TextUpToNul(delivered.get());
}

void Handle::ApplyTextsAndBag(const std::string& a, const std::string& b, bool flag,
                              const std::string& c, const Item& bag)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    const std::wstring wideC = Wide(c);
    ThrowIfFailed(frameworkInterface->ApplyTextsAndBag(wideA.c_str(), wideB.c_str(), FlagArg(flag),
                                                       wideC.c_str(), bag.get()),
                  site::kApplyTextsAndBag);
}

void Handle::ApplyTexts(const std::string& a, const std::string& b, bool flag, const std::string& c)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    const std::wstring wideC = Wide(c);
    ThrowIfFailed(
        frameworkInterface->ApplyTexts(wideA.c_str(), wideB.c_str(), FlagArg(flag), wideC.c_str()),
        site::kApplyTexts);
}

void Handle::ApplyTextPair(const std::string& a, const std::string& b)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    ThrowIfFailed(frameworkInterface->ApplyTextPair(wideA.c_str(), wideB.c_str()),
                  site::kApplyTextPair);
}

void Handle::QueryTextValue(const std::string& text, uint64_t value, int32_t& out,
                            std::string& outText)
{
    const std::wstring wideText = Wide(text);
    // Starts at 0, so a call that fails without writing sets out to 0 instead of leaving its
    // former value.
    int32_t delivered = 0;
    CzuBStrOwner deliveredText;
    const int32_t status = frameworkInterface->QueryTextValue(wideText.c_str(), value, &delivered,
                                                              deliveredText.address());
    out = delivered;
    StoreThenCheck(status, site::kQueryTextValue, deliveredText, outText);
}

void Handle::ApplyFlag(bool flag)
{
    ThrowIfFailed(frameworkInterface->ApplyFlag(FlagArg(flag)), site::kApplyFlag);
}

void Handle::QueryBagFlags(const Item& bag, bool a, bool b, bool& outFlag, std::string& text)
{
    int32_t flagValue = 0;
    CzuBStrOwner delivered;
    // Fetched before any output is touched: when the interface is missing, outFlag and text stay
    // as they were.
    const ComRef<IksSysFramework2> extension =
        Extension<IksSysFramework2>(IID_IksSysFramework2, site::kQueryBagFlags);
    const int32_t status = extension->QueryBagFlags(bag.get(), FlagArg(a), FlagArg(b), &flagValue,
                                                    delivered.address());
    outFlag = flagValue != 0;
    StoreThenCheck(status, site::kQueryBagFlags, delivered, text);
}

PropertyBagHandle Handle::QueryTextBag(const std::string& text, const Item& bag, bool flag,
                                       std::string& outText)
{
    const std::wstring wideText = Wide(text);
    CzuBStrOwner delivered;
    ComRef<IUnknown> object;
    const ComRef<IksSysFramework2> extension =
        Extension<IksSysFramework2>(IID_IksSysFramework2, site::kQueryTextBag);
    const int32_t status = extension->QueryTextBag(wideText.c_str(), bag.get(), FlagArg(flag),
                                                   delivered.address(), object.receive());
    StoreThenCheck(status, site::kQueryTextBag, delivered, outText);
    // With flag set, the object delivered by the call is released unused and a new bag is
    // requested. A failure of that request carries the site of NewPropertyBag, and outText has
    // already been stored by then.
    if (flag) return NewPropertyBag();
    return BagOf(object);
}

void Handle::QueryTextNumber(const std::string& text, uint32_t value, bool& outFlag,
                             std::string& outText)
{
    const std::wstring wideText = Wide(text);
    int32_t flagValue = 0;
    CzuBStrOwner delivered;
    const ComRef<IksSysFramework2> extension =
        Extension<IksSysFramework2>(IID_IksSysFramework2, site::kQueryTextNumber);
    const int32_t status =
        extension->QueryTextNumber(wideText.c_str(), value, &flagValue, delivered.address());
    outFlag = flagValue != 0;
    StoreThenCheck(status, site::kQueryTextNumber, delivered, outText);
}

std::vector<PropertyBagHandle> Handle::ListBags(const std::string& text)
{
    const std::wstring wideText = Wide(text);
    ComRef<IksSysEnumItem> items;
    const ComRef<IksSysFramework3> extension =
        Extension<IksSysFramework3>(IID_IksSysFramework3, site::kListBags);
    // The extension pointer is held in its own ComRef, so it is released even when this check or
    // the collecting below throws.
    ThrowIfFailed(extension->ListBags(wideText.c_str(), items.receive()), site::kListBags);
    std::vector<PropertyBagHandle> result;
    CollectBags(items.get(), result);
    return result;
}

void Handle::Import(const std::string& text, const std::vector<Item>& first,
                    const std::vector<Item>* second, uint32_t value,
                    const std::vector<ImportEntry>& entries, bool flag, bool& inOut,
                    ItemReferences& results)
{
    const std::wstring wideText = Wide(text);
    int32_t inOutValue = inOut ? 1 : 0;
    const ComRef<IksSysPropertyBagCollection> firstCollection = MakeCollection(first);
    // A null second sends a null collection, whereas an empty vector still goes through
    // MakeCollection.
    const ComRef<IksSysPropertyBagCollection> secondCollection =
        second != nullptr ? MakeCollection(*second) : ComRef<IksSysPropertyBagCollection>();
    std::vector<ImportRecord> records;
    records.reserve(entries.size());
    // The library's record takes the entry's first field twice: an entry with first f and value 7
    // becomes {f, f, 7, 0}.
    for (const ImportEntry& entry : entries)
        records.push_back(ImportRecord{entry.first, entry.first, entry.value, 0});
    const uint32_t count = zu::core::NumericCast(records.size());
    ComRef<IksSysEnumItem> delivered;
    const ComRef<IksSysFramework3> extension =
        Extension<IksSysFramework3>(IID_IksSysFramework3, site::kImport);
    // An empty list is sent as count 0 with a null pointer, since data() of an empty vector need
    // not be null. The status is kept and checked only after the outputs are stored.
    const int32_t status =
        extension->Import(wideText.c_str(), firstCollection.get(), secondCollection.get(), value,
                          count, records.empty() ? nullptr : records.data(), FlagArg(flag),
                          &inOutValue, delivered.receive());
    // Earlier contents are replaced, not added to. This happens even on failure, so the caller
    // gets whatever items the failing call still delivered.
    results.clear();
    CollectItems(delivered.get(), results);
    inOut = inOutValue != 0;
    // Thrown directly and not through ThrowIfFailed, so that the exception can carry the items. It
    // takes references of its own, independent of those in results.
    if (status < 0) throw ImportException(status, site::kImport, results);
}

void Handle::QueryExtended(const std::string& a, bool flag, uint32_t x, const std::string& b,
                           uint32_t y, const Item& bag, std::string& text1, std::string& text2)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    CzuBStrOwner first;
    CzuBStrOwner second;
    const ComRef<IksSysFramework4> extension =
        Extension<IksSysFramework4>(IID_IksSysFramework4, site::kQueryExtended);
    ThrowIfFailed(extension->QueryExtended(wideA.c_str(), FlagArg(flag), x, wideB.c_str(), y,
                                           bag.get(), first.address(), second.address()),
                  site::kQueryExtended);
    // As in QueryTextPair, both texts are converted before either output is stored, so a failing
    // conversion changes neither.
    std::string firstText = TextUpToNul(first.get());
    std::string secondText = TextUpToNul(second.get());
    text1 = std::move(firstText);
    text2 = std::move(secondText);
}

void Handle::GetTextForPair(const std::string& a, uint32_t value, const std::string& b,
                            std::string& out)
{
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    CzuBStrOwner delivered;
    const ComRef<IksSysFramework5> extension =
        Extension<IksSysFramework5>(IID_IksSysFramework5, site::kGetTextForPair);
    const int32_t status =
        extension->GetTextForPair(wideA.c_str(), value, wideB.c_str(), delivered.address());
    // The delivered text reaches out on success and on failure alike; on failure it also becomes
    // the exception's message.
    StoreThenCheck(status, site::kGetTextForPair, delivered, out);
}

void Handle::GetTextForNumber(const std::string& text, uint32_t value, std::string& out)
{
    const std::wstring wideText = Wide(text);
    CzuBStrOwner delivered;
    // A missing interface throws here, before the call, and leaves out untouched.
    const ComRef<IksSysFramework5> extension =
        Extension<IksSysFramework5>(IID_IksSysFramework5, site::kGetTextForNumber);
    const int32_t status =
        extension->GetTextForNumber(wideText.c_str(), value, delivered.address());
    StoreThenCheck(status, site::kGetTextForNumber, delivered, out);
}

void Handle::GetAuxiliaryText(const std::string& text, uint32_t value, std::string& out)
{
    const std::wstring wideText = Wide(text);
    CzuBStrOwner delivered;
    // This interface too is queried from the framework object itself, so it needs no setup or
    // stored pointer of its own.
    const ComRef<IksSysAuxiliary> auxiliary =
        Extension<IksSysAuxiliary>(IID_IksSysAuxiliary, site::kGetAuxiliaryText);
    const int32_t status =
        auxiliary->GetAuxiliaryText(wideText.c_str(), value, delivered.address());
    StoreThenCheck(status, site::kGetAuxiliaryText, delivered, out);
}

}  // namespace sysclient
