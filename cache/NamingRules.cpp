#include "cache/NamingRules.h"

namespace horlo {
namespace {

std::string Label(const sysclient::PropertyBagHandle& item, uint32_t index)
{
    std::string label;
    item.GetIndexedProperty(property::kLabelBase, index, label);
    return label;
}

}  // namespace

bool IsEligible(const sysclient::PropertyBagHandle& item)
{
    return item.GetPropertyOrDefault<int32_t>(property::kEligible) == 1;
}

bool IsLocalSystem(const sysclient::PropertyBagHandle& item)
{
    if (Label(item, 0) != "zusyscfg") {
        return false;
    }
    return item.GetPropertyOrDefault<std::string>(property::kKind) == "system";
}

bool IsNetworkSystem(const sysclient::PropertyBagHandle& item)
{
    for (int32_t i = 0; i < item.GetPropertyOrDefault<int32_t>(property::kLabelCount); ++i) {
        if (Label(item, static_cast<uint32_t>(i)) == "network") {
            return true;
        }
    }
    return false;
}

SystemPlatform ClassifyPlatform(const sysclient::PropertyBagHandle& item)
{
    const std::string platform = item.GetPropertyOrDefault<std::string>(property::kPlatform);
    const std::string chassis = item.GetPropertyOrDefault<std::string>(property::kChassis);
    if (chassis == "PXI") {
        return SystemPlatform::Excluded;
    }
    if (platform == "ZU-Linux x64" || platform == "Linux-ARMv7-A") {
        return SystemPlatform::Listed;
    }
    return SystemPlatform::Other;
}

}  // namespace horlo
