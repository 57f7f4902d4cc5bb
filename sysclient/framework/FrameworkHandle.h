// The connection to the system configuration library: one open framework
// and, from the first registration on, the notification sink.
//
// Create only with boost::make_shared<FrameworkHandle<PropertyBagHandle>>(
// flag1, flag2); a failing creation throws HResultException and holds
// nothing. The handle has no lock: one thread at a time calls its
// operations. Each operation forwards one call (see Framework); extension
// and auxiliary interfaces are obtained for that call alone and released on
// every exit; a framework that does not answer one throws HResultException
// (0x80004002) at the operation's own check, sending nothing.
//
// RegisterNotification creates the sink on first use and keeps it until the
// handle is destroyed, also when a registration fails; the library may call
// the sink's Notify on its own threads from then on. Registering a target
// again replaces its handler. UnregisterNotification of a registered target
// sends the wide text kept from its registration, so it allocates nothing,
// and ignores the library's status; when it returns, the sink calls that
// target's handler no more, whatever the library did (see
// CksNotificationHandler). Destruction releases the sink, then the framework.
#pragma once

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "sysclient/CZUComObject.h"
#include "sysclient/CksNotificationHandler.h"
#include "sysclient/ComRef.h"
#include "sysclient/SourceLocation.h"
#include "sysclient/framework/Framework.h"
#include "sysclient/propbag/PropertyBagHandle.h"

namespace sysclient {

template <class Item>
class FrameworkHandle;

template <>
class FrameworkHandle<PropertyBagHandle> : public Framework<PropertyBagHandle>,
                                           private boost::noncopyable {
public:
    typedef PropertyBagHandle Item;

    FrameworkHandle(bool flag1, bool flag2);
    ~FrameworkHandle() override;

    Item NewPropertyBag() override;
    std::vector<Item> FindHardware(const std::string& target) override;
    std::vector<Item> FindHardwareWithBag(const std::string& text, uint32_t value,
                                          const Item& bag) override;
    std::vector<std::string> ListStrings(const std::string& text) override;
    Item GetPropertyBag(const std::string& text) override;
    ItemReferences ListInterfaces(const std::string& text) override;
    void RegisterNotification(const std::string& target,
                              FrameworkNotificationHandler* handler) override;
    void UnregisterNotification(const std::string& target) override;
    // An empty list throws InvalidArgException (0x80070057) without a call.
    void ApplyValueList(const Item& bag, const std::vector<uint32_t>& values, bool flag) override;
    void ApplyTextNumber(const std::string& text, uint32_t value) override;
    void Invoke() override;
    void QueryTextPair(const std::string& a, const std::string& b, int32_t n, bool& outFlag,
                       std::string& text1, std::string& text2) override;
    void QueryBag(const Item& bag, bool flag, bool& outFlag, std::string& text) override;
    void ApplyTextTriple(const std::string& a, const std::string& b, const std::string& c) override;
    // The text as its length word counts it, NULs included.
    std::string GetBagText(const Item& bag, uint32_t value) override;
    void ApplyTextFlag(const std::string& text, bool flag) override;
    std::string GetText(const std::string& text, bool flag, uint32_t value) override;
    void ApplyTextsAndBag(const std::string& a, const std::string& b, bool flag,
                          const std::string& c, const Item& bag) override;
    void ApplyTexts(const std::string& a, const std::string& b, bool flag,
                    const std::string& c) override;
    void ApplyTextPair(const std::string& a, const std::string& b) override;
    void QueryTextValue(const std::string& text, uint64_t value, int32_t& out,
                        std::string& outText) override;
    void ApplyFlag(bool flag) override;
    void QueryBagFlags(const Item& bag, bool a, bool b, bool& outFlag, std::string& text) override;
    // With flag set, the result is a fresh bag from NewPropertyBag (called
    // through its virtual slot) and the library's object is not used.
    Item QueryTextBag(const std::string& text, const Item& bag, bool flag,
                      std::string& outText) override;
    void QueryTextNumber(const std::string& text, uint32_t value, bool& outFlag,
                         std::string& outText) override;
    std::vector<Item> ListBags(const std::string& text) override;
    // results and inOut are set from what the library delivered also when it
    // fails; the failure then throws ImportException holding the same items.
    void Import(const std::string& text, const std::vector<Item>& first,
                const std::vector<Item>* second, uint32_t value,
                const std::vector<ImportEntry>& entries, bool flag, bool& inOut,
                ItemReferences& results) override;
    void QueryExtended(const std::string& a, bool flag, uint32_t x, const std::string& b,
                       uint32_t y, const Item& bag, std::string& text1,
                       std::string& text2) override;
    void GetTextForPair(const std::string& a, uint32_t value, const std::string& b,
                        std::string& out) override;
    void GetTextForNumber(const std::string& text, uint32_t value, std::string& out) override;
    void GetAuxiliaryText(const std::string& text, uint32_t value, std::string& out) override;

private:
    struct Registration {
        std::string target;
        std::wstring wideTarget;
        FrameworkNotificationHandler* handler;
    };
    typedef std::vector<Registration>::iterator RegistrationIterator;

    RegistrationIterator FindRegistration(const std::string& target) noexcept;
    // Records registration, served by the sink, in place of an earlier one of
    // its target. Throws std::bad_alloc before changing anything.
    const Registration& Keep(Registration registration);

    // The framework's interface iid for one call; throws at site when absent.
    template <class Interface>
    ComRef<Interface> Extension(const ZuIid& iid, const SourceLocation& site) const;

    // No lock guards the fields: one thread at a time uses the handle (the
    // cache's refresh thread, then its destructor after the last refresh).
    ComRef<IksSysFramework> frameworkInterface;
    ComRef<CZUComObject<CksNotificationHandler>> notificationSink;
    // Every target registered through this handle and not unregistered since,
    // whatever the library answered.
    std::vector<Registration> registrations;
};

}  // namespace sysclient
