/*
 * Turns a string enumerator into a vector of UTF-8 texts, in the order delivered, with a fresh
 * owner for each text fetched.
 */
#include "sysclient/StringList.h"

#include "zu/core/CzuBStr.h"
#include "zu/core/WideToUtf8.h"

namespace sysclient {

std::vector<std::string> DrainStringList(IksSysEnumStringList& names)
{
    std::vector<std::string> result;
    for (;;) {
        zu::core::CzuBStrOwner text;
        uint32_t fetched = 0;
        if (names.Next(1, text.address(), &fetched) != zusys::kOk) return result;
        std::string name;
        zu::core::WideToUtf8(text.get(), name);
        text.reset();
        result.push_back(std::move(name));
    }
}

}  // namespace sysclient
