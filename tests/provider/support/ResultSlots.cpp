/*
 * Turns a slot read from the host into "name=value" strings and builds the same form for an
 * expected list, so that the two compare as plain vectors, order included.
 */
#include "ResultSlots.h"

#include <cstdint>
#include <cstdio>

#include "platform/host/runtime/HostControl.h"

namespace horlotest {
namespace {

std::string Hex(uint32_t value)
{
    // The longest text, 0xffffffff, takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

bool ReadSlotAttributes(HostArrayHandle array, size_t slot, std::vector<std::string>& attributes)
{
    WbhostAttr attrs[16];
    size_t count = 0;
    attributes.clear();
    if (wbhost_ReadElement(array, slot, attrs, 16, &count) != WBHOST_STATUS_OK) return false;
    // Stops at the 16 entries attrs has room for, even if count comes back larger.
    for (size_t i = 0; i < count && i < 16; ++i) {
        const std::string name(attrs[i].name, attrs[i].nameLength);
        attributes.push_back(attrs[i].kind == WBHOST_ATTR_STRING
                                 ? name + "=" + std::string(attrs[i].utf8, attrs[i].utf8Length)
                                 : name + "=" + Hex(attrs[i].u32));
    }
    return true;
}

std::vector<std::vector<std::string>> ExpectedSlots(const std::vector<std::string>& names)
{
    std::vector<std::vector<std::string>> slots;
    for (const std::string& name : names) slots.push_back({"n=" + name, "f=0x30000"});
    // The two trailing slots carry no "n", so two names give four slots.
    slots.push_back({"g=0xffffffff", "id=0xffffffff", "f=0x30000"});
    slots.push_back({"id=0x3", "f=0x30000"});
    return slots;
}

}  // namespace horlotest
