// Result arrays as the tests compare them: each slot as its attributes
// "name=value" in the order set, strings in their UTF-8 form, numbers in hex
// ("f=0x30000").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hostapi/HostApi.h"

namespace horlotest {

// The attributes of one slot of a live array made by the stand-in host;
// false (and attributes left empty) when the host cannot read it.
bool ReadSlotAttributes(HostArrayHandle array, size_t slot, std::vector<std::string>& attributes);

// The slots of a complete array of names: one per name, then the two
// trailing entries.
std::vector<std::vector<std::string>> ExpectedSlots(const std::vector<std::string>& names);

}  // namespace horlotest
