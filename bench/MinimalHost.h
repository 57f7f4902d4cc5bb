// A host that does as little as the seven host functions allow, so that a
// benchmark through the plug-in measures the plug-in. Every handle or string
// is one malloc'd block that starts with its master pointer; the URL query is
// a lookup in a small fixed table and allocates nothing; the attribute setters
// only mark the slot. The system encoding is UTF-8, so the conversion is a
// copy.
//
// The URL table is written only while no plug-in call is under way; the seven
// host functions may then be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostapi/HostApi.h"

namespace minihost {

// HostQueryAppUrl answers these bytes for appRef from now on.
void SetAppUrl(uint32_t appRef, std::string_view url);

// The element count the plug-in wrote into a result array.
int32_t ResultCount(HostArrayHandle array);

// Frees a result array; its variants own nothing.
void FreeResultArray(HostArrayHandle array);

}  // namespace minihost
