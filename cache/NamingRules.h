// Which items found under a target become resource names, and under which
// name: the whole decision for one item, read from top to bottom in
// NamingRules::AddNamesOf, with the property identifiers, the two
// product-code tables and the name forms it uses.
//
// Absent properties read as 0 or the empty string; a failed read of a
// present property throws the property-bag handle's status exception, which
// the caller lets abandon the whole refresh. String comparisons are byte-wise
// and case-sensitive. The rules keep no state of their own: any thread may use
// an instance for the items it holds.
//
// An optional RuleObserver sees every read and every decision as it happens,
// for a person who asks why an item is listed or not; the plug-in's refresh
// passes none, and the rules call the library exactly as without one.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "sysclient/propbag/PropertyBagHandle.h"
#include "sysclient/propbag/PropertyReadObserver.h"

namespace horlo {

namespace property {
constexpr uint32_t kEligible = 0x1024000;     // int32, 1 = counts
constexpr uint32_t kProductCode = 0x1005000;  // uint32
constexpr uint32_t kLabelCount = 0x101C000;   // int32
constexpr uint32_t kLabelBase = 0x101E000;    // string, indexed
constexpr uint32_t kKind = 0x101D000;         // string, "system" for the local system
constexpr uint32_t kOwnName = 0x101F000;      // string
constexpr uint32_t kHost = 0x1025000;         // string
constexpr uint32_t kChassis = 0x103C000;      // string, "PXI" excludes
constexpr uint32_t kPlatform = 0x104E000;     // string
}  // namespace property

// The two product-code tables, as sets. Fixed: docs/contract.md, "Resource
// names": users keep the names these tables list.
std::set<uint32_t> DeviceProductCodes();  // listed under their own name
std::set<uint32_t> SystemProductCodes();  // systems listed on any platform

extern const char* const kLocalSystemName;  // "horlo://localhost/system"

// A host that holds a ':' and is not already bracketed (first byte '[' or
// last byte ']') is put in brackets; any other host is returned as it is.
std::string BracketHost(const std::string& host);

// "horlo://" + BracketHost(host) + "/system"; throws std::bad_alloc.
std::string NetworkSystemName(const std::string& host);

// Listed, excluded, or left to the product code.
enum class SystemPlatform { Listed, Excluded, Other };

// The decisions, in the order AddNamesOf takes them.
enum class Rule {
    kEligible,           // 0x1024000 is 1
    kDeviceProductCode,  // the product code is in the device table
    kOwnNameNotEmpty,    // (devices only) the own name is not empty
    kPxiChassis,         // 0x103C000 is "PXI": never a listed system
    kListedPlatform,     // 0x104E000 is one of the two Linux platforms
    kSystemProductCode,  // (other platforms only) the code is in the system table
    kListedSystem,       // the outcome of the three above
    kLocalSystem,        // "zusyscfg" at label 0 and the kind "system"
    kNetworkSystem,      // "network" at a label below the count
};

class RuleObserver : public sysclient::PropertyReadObserver {
public:
    virtual void Decided(Rule rule, bool holds) noexcept = 0;
    // A name the item yields (also one the set already holds).
    virtual void Named(const std::string& name) noexcept = 0;

protected:
    RuleObserver() = default;
    RuleObserver(const RuleObserver&) = default;
    RuleObserver& operator=(const RuleObserver&) = default;
    ~RuleObserver() = default;
};

class NamingRules {
public:
    // The tables must outlive the rules; so must the observer.
    NamingRules(const std::set<uint32_t>& deviceProductCodes,
                const std::set<uint32_t>& systemProductCodes, RuleObserver* observer = nullptr)
        : deviceProductCodes_(deviceProductCodes),
          systemProductCodes_(systemProductCodes),
          observer_(observer)
    {
    }

    // Adds the names item yields to found.
    void AddNamesOf(const sysclient::PropertyBagHandle& item, std::set<std::string>& found) const;

    bool IsEligible(const sysclient::PropertyBagHandle& item) const;
    bool HasDeviceProductCode(const sysclient::PropertyBagHandle& item) const;
    bool HasSystemProductCode(const sysclient::PropertyBagHandle& item) const;
    // Reads the platform and the chassis (both, always); when the platform
    // leaves it open, the product code again.
    bool IsListedSystem(const sysclient::PropertyBagHandle& item) const;
    // Label(0) is "zusyscfg" and the kind is "system"; the kind is read only
    // when the first label matches.
    bool IsLocalSystem(const sysclient::PropertyBagHandle& item) const;
    // Some Label(i), 0 <= i < LabelCount, is "network"; the count is read
    // again on every pass.
    bool IsNetworkSystem(const sysclient::PropertyBagHandle& item) const;
    SystemPlatform ClassifyPlatform(const sysclient::PropertyBagHandle& item) const;

private:
    template <class T>
    T Read(const sysclient::PropertyBagHandle& item, uint32_t id) const
    {
        return item.GetPropertyOrDefault<T>(id, observer_);
    }
    std::string Label(const sysclient::PropertyBagHandle& item, uint32_t index) const;
    bool Decide(Rule rule, bool holds) const noexcept;
    void Add(std::string name, std::set<std::string>& found) const;

    const std::set<uint32_t>& deviceProductCodes_;
    const std::set<uint32_t>& systemProductCodes_;
    RuleObserver* observer_;
};

}  // namespace horlo
