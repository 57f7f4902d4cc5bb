// The inventory the library answers from when no file is named: one of every
// kind of item the plug-in tells apart, all under "horlo://localhost/system",
// which is also the default target, so that every target URL sees them.
#pragma once

#include <string_view>

namespace zusim {

// JSON text in the format of ParseInventory.
std::string_view DefaultInventoryJson() noexcept;

}  // namespace zusim
