// Inventories of the stand-in system library, made for a given size and
// loaded through its control interface. Every item is listed under
// kBenchTarget.
#pragma once

#include <cstddef>
#include <string>

namespace benchinventory {

constexpr const char* kBenchTarget = "horlo://localhost/system";

// count devices listed under their own distinct names of 20 to 30 bytes,
// then one item that is not eligible, so that a search never comes back
// empty.
std::string NamedDevices(std::size_t count);

// count items cycling through every kind the listing rules tell apart (local,
// networked and other-platform systems, named devices, excluded and
// ineligible items); together they yield at most a dozen distinct names.
std::string MixedItems(std::size_t count);

// Loads the inventory unless it is the one loaded last; ends the program when
// the library refuses it. Call while no plug-in cache is registered.
void Load(const std::string& json);

}  // namespace benchinventory
