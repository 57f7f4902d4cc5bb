/*
 * Turns one item's property bag into no, one or two resource names and inserts them in a set the
 * caller owns. AddNamesOf drives the run through the predicates below, each of which reads what it
 * needs from the bag again instead of receiving it from an earlier step. Every verdict passes
 * through Decide, which hands it back unchanged, so an observer can follow the path but not alter
 * it. The members are const and keep nothing between items; what they share is the two code sets
 * and the observer pointer, held from construction on.
 */
#include "cache/NamingRules.h"

#include <iterator>
#include <utility>

namespace horlo {
namespace {

// Timing and synchronisation modules listed under their own name.
const uint32_t kDeviceProductCodes[] = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                        0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
// Systems listed although they run neither named Linux platform.
const uint32_t kSystemProductCodes[] = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};

}  // namespace

std::set<uint32_t> DeviceProductCodes()
{
    return {std::begin(kDeviceProductCodes), std::end(kDeviceProductCodes)};
}

std::set<uint32_t> SystemProductCodes()
{
    return {std::begin(kSystemProductCodes), std::end(kSystemProductCodes)};
}

// Fixed: docs/contract.md, "Resource names".
const char* const kLocalSystemName = "horlo://localhost/system";

std::string BracketHost(const std::string& host)
{
    // The colon alone decides: "fe80::1" becomes "[fe80::1]", while "station7" comes back
    // untouched.
    if (host.find(':') == std::string::npos) {
        return host;
    }
    // front and back need a non-empty string, which the colon found above guarantees. One bracket
    // at either end is enough, so "[::1]:80" stays as it is.
    if (host.front() == '[' || host.back() == ']') {
        return host;
    }
    return "[" + host + "]";
}

std::string NetworkSystemName(const std::string& host)
{
    // Concatenated, not streamed: a stream would swallow std::bad_alloc and
    // hand out what fitted.
    return "horlo://" + BracketHost(host) + "/system";
}

// Eligibility gates everything; a device code adds the own name whatever the
// system rules decide; the local-system rule comes before the networked one.
void NamingRules::AddNamesOf(const sysclient::PropertyBagHandle& item,
                             std::set<std::string>& found) const
{
    // An item without the property reads 0 and ends here, before anything else is read from it.
    if (!IsEligible(item)) {
        return;
    }
    // There is no return after this block: an item whose code is in both tables can yield its own
    // name and a system name.
    if (HasDeviceProductCode(item)) {
        std::string ownName = Read<std::string>(item, property::kOwnName);
        if (Decide(Rule::kOwnNameNotEmpty, !ownName.empty())) {
            Add(std::move(ownName), found);
        }
    }
    if (!IsListedSystem(item)) {
        return;
    }
    // An item that meets both rules gets the localhost name alone, and its labels are then not
    // searched for "network".
    if (IsLocalSystem(item)) {
        Add(kLocalSystemName, found);
    } else if (IsNetworkSystem(item)) {
        Add(NetworkSystemName(Read<std::string>(item, property::kHost)), found);
    }
}

bool NamingRules::IsEligible(const sysclient::PropertyBagHandle& item) const
{
    return Decide(Rule::kEligible, Read<int32_t>(item, property::kEligible) == 1);
}

bool NamingRules::HasDeviceProductCode(const sysclient::PropertyBagHandle& item) const
{
    const uint32_t code = Read<uint32_t>(item, property::kProductCode);
    return Decide(Rule::kDeviceProductCode, deviceProductCodes_.count(code) != 0);
}

bool NamingRules::HasSystemProductCode(const sysclient::PropertyBagHandle& item) const
{
    const uint32_t code = Read<uint32_t>(item, property::kProductCode);
    return Decide(Rule::kSystemProductCode, systemProductCodes_.count(code) != 0);
}

bool NamingRules::IsListedSystem(const sysclient::PropertyBagHandle& item) const
{
    // Only Other falls through to the product code, so a code in the system table cannot bring
    // back an Excluded item.
    switch (ClassifyPlatform(item)) {
    case SystemPlatform::Excluded:
        return Decide(Rule::kListedSystem, false);
    case SystemPlatform::Listed:
        return Decide(Rule::kListedSystem, true);
    case SystemPlatform::Other:
        break;
    }
    return Decide(Rule::kListedSystem, HasSystemProductCode(item));
}

bool NamingRules::IsLocalSystem(const sysclient::PropertyBagHandle& item) const
{
    if (Label(item, 0) != "zusyscfg") {
        return Decide(Rule::kLocalSystem, false);
    }
    return Decide(Rule::kLocalSystem, Read<std::string>(item, property::kKind) == "system");
}

bool NamingRules::IsNetworkSystem(const sysclient::PropertyBagHandle& item) const
{
    // A count of zero or below skips the loop and answers false. Since i starts at 0, the cast to
    // unsigned loses nothing.
    for (int32_t i = 0; i < Read<int32_t>(item, property::kLabelCount); ++i) {
        if (Label(item, static_cast<uint32_t>(i)) == "network") {
            return Decide(Rule::kNetworkSystem, true);
        }
    }
    return Decide(Rule::kNetworkSystem, false);
}

SystemPlatform NamingRules::ClassifyPlatform(const sysclient::PropertyBagHandle& item) const
{
    const std::string platform = Read<std::string>(item, property::kPlatform);
    const std::string chassis = Read<std::string>(item, property::kChassis);
    // Tested before the platform, so a "PXI" chassis running "ZU-Linux x64" is Excluded, not
    // Listed.
    if (Decide(Rule::kPxiChassis, chassis == "PXI")) {
        return SystemPlatform::Excluded;
    }
    if (Decide(Rule::kListedPlatform, platform == "ZU-Linux x64" || platform == "Linux-ARMv7-A")) {
        return SystemPlatform::Listed;
    }
    return SystemPlatform::Other;
}

std::string NamingRules::Label(const sysclient::PropertyBagHandle& item, uint32_t index) const
{
    std::string label;
    item.GetIndexedProperty(property::kLabelBase, index, label, observer_);
    return label;
}

bool NamingRules::Decide(Rule rule, bool holds) const noexcept
{
    if (observer_ != nullptr) observer_->Decided(rule, holds);
    return holds;
}

void NamingRules::Add(std::string name, std::set<std::string>& found) const
{
    // The observer must be told before the move, which leaves name with unspecified content.
    if (observer_ != nullptr) observer_->Named(name);
    found.insert(std::move(name));
}

}  // namespace horlo
