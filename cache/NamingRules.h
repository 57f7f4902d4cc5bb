// Tests on one item found under a target URL that need nothing but the
// item's properties. Absent properties read as 0 or the empty string; a
// failed read of a present property throws the status exception of the
// property-bag handle, which the caller lets abandon the whole refresh.
// String comparisons are byte-wise and case-sensitive.
#pragma once

#include <cstdint>
#include <string>

#include "sysclient/propbag/PropertyBagHandle.h"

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

bool IsEligible(const sysclient::PropertyBagHandle& item);

// Label(0) is "zusyscfg" and the kind is "system"; the kind is read only
// when the first label matches.
bool IsLocalSystem(const sysclient::PropertyBagHandle& item);

// Some Label(i), 0 <= i < LabelCount, is "network"; the count is read again
// on every pass.
bool IsNetworkSystem(const sysclient::PropertyBagHandle& item);

// Reads the platform and the chassis (both, always). Listed, excluded, or
// left to the product code.
enum class SystemPlatform { Listed, Excluded, Other };
SystemPlatform ClassifyPlatform(const sysclient::PropertyBagHandle& item);

}  // namespace horlo
