// The operations of a connection to the system configuration library, over
// the item type that searches yield.
//
// Texts are UTF-8; each is converted to wide text, from left to right,
// before anything is sent, so invalid UTF-8 sends nothing. A negative status
// throws HResultException (or a subclass) once every temporary is released.
// Operations that write results into caller variables leave them untouched
// when the status check fails before the outputs are stored, and hold what
// the library delivered when the library's own text describes the failure
// (the exception's message is then that text). The virtual slots are in the
// order below, after the destructor's two: all of them are kept, although
// the plug-in calls only three. Fixed: docs/contract.md, "The framework surface".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/ImportException.h"
#include "sysclient/framework/ImportEntry.h"
#include "sysapi/SysApi.h"

namespace sysclient {

template <class Item>
class Framework {
public:
    virtual ~Framework() = default;

    virtual Item NewPropertyBag() = 0;
    virtual std::vector<Item> FindHardware(const std::string& target) = 0;
    virtual std::vector<Item> FindHardwareWithBag(const std::string& text, uint32_t value,
                                                  const Item& bag) = 0;
    virtual std::vector<std::string> ListStrings(const std::string& text) = 0;
    virtual Item GetPropertyBag(const std::string& text) = 0;
    virtual ItemReferences ListInterfaces(const std::string& text) = 0;
    virtual void RegisterNotification(const std::string& target,
                                      FrameworkNotificationHandler* handler) = 0;
    virtual void UnregisterNotification(const std::string& target) = 0;
    virtual void ApplyValueList(const Item& bag, const std::vector<uint32_t>& values,
                                bool flag) = 0;
    virtual void ApplyTextNumber(const std::string& text, uint32_t value) = 0;
    virtual void Invoke() = 0;
    virtual void QueryTextPair(const std::string& a, const std::string& b, int32_t n, bool& outFlag,
                               std::string& text1, std::string& text2) = 0;
    virtual void QueryBag(const Item& bag, bool flag, bool& outFlag, std::string& text) = 0;
    virtual void ApplyTextTriple(const std::string& a, const std::string& b,
                                 const std::string& c) = 0;
    virtual std::string GetBagText(const Item& bag, uint32_t value) = 0;
    virtual void ApplyTextFlag(const std::string& text, bool flag) = 0;
    virtual std::string GetText(const std::string& text, bool flag, uint32_t value) = 0;
    virtual void ApplyTextsAndBag(const std::string& a, const std::string& b, bool flag,
                                  const std::string& c, const Item& bag) = 0;
    virtual void ApplyTexts(const std::string& a, const std::string& b, bool flag,
                            const std::string& c) = 0;
    virtual void ApplyTextPair(const std::string& a, const std::string& b) = 0;
    virtual void QueryTextValue(const std::string& text, uint64_t value, int32_t& out,
                                std::string& outText) = 0;
    virtual void ApplyFlag(bool flag) = 0;
    virtual void QueryBagFlags(const Item& bag, bool a, bool b, bool& outFlag,
                               std::string& text) = 0;
    virtual Item QueryTextBag(const std::string& text, const Item& bag, bool flag,
                              std::string& outText) = 0;
    virtual void QueryTextNumber(const std::string& text, uint32_t value, bool& outFlag,
                                 std::string& outText) = 0;
    virtual std::vector<Item> ListBags(const std::string& text) = 0;
    virtual void Import(const std::string& text, const std::vector<Item>& first,
                        const std::vector<Item>* second, uint32_t value,
                        const std::vector<ImportEntry>& entries, bool flag, bool& inOut,
                        ItemReferences& results) = 0;
    virtual void QueryExtended(const std::string& a, bool flag, uint32_t x, const std::string& b,
                               uint32_t y, const Item& bag, std::string& text1,
                               std::string& text2) = 0;
    virtual void GetTextForPair(const std::string& a, uint32_t value, const std::string& b,
                                std::string& out) = 0;
    virtual void GetTextForNumber(const std::string& text, uint32_t value, std::string& out) = 0;
    virtual void GetAuxiliaryText(const std::string& text, uint32_t value, std::string& out) = 0;
};

}  // namespace sysclient
