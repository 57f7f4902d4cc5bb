// The host result array for a list of resource names: one variant per name
// ("n" = the name in the host's system encoding, "f" = 0x30000), then two
// trailing variants with fixed attributes, then the count.
//
// Runs on the host's calling thread with the provider's lock held. The new
// handle is stored into *outNames as soon as the host returns it, null
// included; returns false when the host could not allocate it. A conversion
// failure throws (zuerr::Exception) with the handle stored and its count still
// 0; a list too long for the host throws std::length_error before anything is
// allocated.
#pragma once

#include <string>
#include <vector>

#include "hostapi/HostApi.h"

namespace horlo {

bool BuildNameArray(const std::vector<std::string>& names, HostArrayHandle* outNames);

}  // namespace horlo
