#include "wbdataconv/convert.h"

#include <cstdint>
#include <limits>

#include "wbdataconv/AutoHostStrHandle.h"
#include "zuerr/Exception.h"

namespace wbdataconv {
namespace {

constexpr int32_t kConversionFailed = -52004;
constexpr const char* kSiteFile = "wbdataconv/convert";
constexpr const char* kComponent = "horlo_wbprovider";
constexpr const char* kErrorConstant = "zuapalerr_dynamicCastFailed";
// Code, file, lines and error constant are what the diagnostic carries: they
// stay as they are and must not follow this file's own lines.
// Fixed: docs/contract.md, "Diagnostics".
constexpr int32_t kMakeStringLine = 55;
constexpr int32_t kToSystemLine = 66;

const zuerr_ErrorSite kMakeStringSite = {kSiteFile, kMakeStringLine, kComponent, kErrorConstant};
const zuerr_ErrorSite kToSystemSite = {kSiteFile, kToSystemLine, kComponent, kErrorConstant};

[[noreturn]] void ThrowConversionFailed(const zuerr_ErrorSite& site)
{
    zuerr::Exception failure;
    zuerr_SetError(failure.record(), kConversionFailed, &site, nullptr);
    throw failure;
}

}  // namespace

void ConvertToHostString(const std::string& utf8, HostStrHandle& slot)
{
    // The host counts bytes in 32 bits; a longer text cannot be made into a
    // host string at all.
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        ThrowConversionFailed(kMakeStringSite);
    }
    AutoHostStrHandle made;
    if (HostMakeString(&made.get(), static_cast<int32_t>(utf8.size()),
                       reinterpret_cast<const unsigned char*>(utf8.data())) != 0) {
        ThrowConversionFailed(kMakeStringSite);
    }
    AutoHostStrHandle converted;
    if (HostUtf8ToSystem(made.get(), &converted.get()) != 0) {
        ThrowConversionFailed(kToSystemSite);
    }
    AutoHostStrHandle previous(slot);
    slot = converted.release();
}

}  // namespace wbdataconv
