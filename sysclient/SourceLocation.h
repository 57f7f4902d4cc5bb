// Call-site record of a status check, built from constants at each site.
#pragma once

#include <cstdint>

namespace sysclient {

struct SourceLocation {
    const char* file;  // the wrapper unit's own path, not the compiler's
    int32_t line;
    const char* component;  // null: the diagnostic names no component
};

// The component named at every call site of this plug-in.
inline constexpr char kComponentName[] = "horlo_wbprovider";

}  // namespace sysclient
