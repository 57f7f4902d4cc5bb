/*
 * Sizes one zeroed host block for the names and the two trailing slots, fills the slots in order
 * through the host's attribute setters, and stores the element count as the last step. Until that
 * store the block reads as an array of no elements, so an exception midway never exposes
 * half-filled slots as entries.
 */
#include "provider/BuildNameArray.h"

#include <cstddef>
#include <cstdint>

#include "provider/NameArrayLayout.h"
#include "wbdataconv/AutoHostStrHandle.h"
#include "wbdataconv/convert.h"

namespace horlo {
namespace {

// Values, attribute order and call order: Fixed: docs/contract.md, "The result array".
constexpr uint32_t kEntryFlags = 0x30000;
constexpr uint32_t kNoGroup = 0xFFFFFFFF;
constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr uint32_t kLastId = 3;

// Length-prefixed attribute names.
constexpr unsigned char kName[] = {1, 'n'};
constexpr unsigned char kFlags[] = {1, 'f'};
constexpr unsigned char kGroup[] = {1, 'g'};
constexpr unsigned char kId[] = {2, 'i', 'd'};

void FillNameSlot(HostVariant* slot, const std::string& name)
{
    wbdataconv::AutoHostStrHandle text;
    wbdataconv::ConvertToHostString(name, text.get());
    // With no handle after the conversion, the slot gets no "n" but still carries its flags.
    if (text.get() != nullptr) {
        HostVariantSetStrAttr(slot, kName, text.get());
    }
    HostVariantSetU32Attr(slot, kFlags, kEntryFlags);
}

// Expects slot to point just past the last name; for an empty list that is the first slot of the
// block.
void FillTrailingSlots(HostVariant* slot)
{
    HostVariantSetU32Attr(slot, kGroup, kNoGroup);
    HostVariantSetU32Attr(slot, kId, kNoId);
    HostVariantSetU32Attr(slot, kFlags, kEntryFlags);
    ++slot;
    HostVariantSetU32Attr(slot, kId, kLastId);
    HostVariantSetU32Attr(slot, kFlags, kEntryFlags);
}

}  // namespace

bool BuildNameArray(const std::vector<std::string>& names, HostArrayHandle* outNames)
{
    const NameArrayLayout layout = NameArrayLayout::For(names.size());
    *outNames = reinterpret_cast<HostArrayHandle>(HostAllocZeroedHandle(layout.bytes));
    if (*outNames == nullptr) {
        return false;
    }
    // The block stays in place while it is filled, so its slots are located once.
    HostArray* block = **outNames;
    // The offset of elt has to equal the 8-byte header counted by NameArrayLayout, or the last
    // slot would run past the block.
    HostVariant* slot = reinterpret_cast<HostVariant*>(reinterpret_cast<unsigned char*>(block) +
                                                       offsetof(HostArray, elt));
    for (const std::string& name : names) {
        FillNameSlot(slot, name);
        ++slot;
    }
    FillTrailingSlots(slot);
    block->cnt = layout.count;
    return true;
}

}  // namespace horlo
