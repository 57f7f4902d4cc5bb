// The variants of the stand-in host: a variant is a list of named string and
// u32 attributes, made on the first attribute set into a zero slot and owned
// here until it is freed with its array or the runtime is reset. Not
// thread-safe: the runtime's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/runtime/HostControl.h"

namespace wbhost {

struct VariantAttribute {
    std::string name;
    WbhostAttrKind kind = WBHOST_ATTR_U32;
    std::string bytes;  // string value in the system encoding
    std::string utf8;   // its UTF-8 form
    uint32_t u32 = 0;
};

}  // namespace wbhost

// The opaque variant type of hostapi/HostApi.h.
struct HostVariantRec {
    // Setting a name again replaces the value and keeps the first position.
    void Set(wbhost::VariantAttribute attribute);

    std::vector<wbhost::VariantAttribute> attributes;  // in the order first set
};

namespace wbhost {

class VariantStore {
public:
    HostVariantRec* Create();  // throws std::bad_alloc
    bool Owns(const HostVariantRec* variant) const;
    void Destroy(HostVariantRec* variant);  // no effect unless owned
    std::size_t Count() const;
    void Clear();

private:
    std::unordered_map<const HostVariantRec*, std::unique_ptr<HostVariantRec>> variants_;
};

}  // namespace wbhost
