/*
 * Answers an interface query from a table of entries. IUnknown is settled by the first entry,
 * whatever its identifier; other identifiers walk the table in order until an entry answers.
 */
#include "sysclient/InterfaceMapEntry.h"

#include <cstdlib>
#include <cstring>

namespace {

bool SameBytes(const ZuIid& a, const ZuIid& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(ZuIid)) == 0;
}

// Also accepts the form with the ninth and tenth bytes swapped (00 C0).
bool IsUnknown(const ZuIid& iid) noexcept
{
    if (SameBytes(iid, IID_IUnknown)) return true;
    ZuIid swapped = IID_IUnknown;
    swapped.data4[0] = 0x00;
    swapped.data4[1] = 0xC0;
    return SameBytes(iid, swapped);
}

int32_t Answer(void* object, const InterfaceMapEntry& entry, void** out)
{
    IUnknown* answer = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + entry.offset);
    // The reference is counted on the interface pointer being handed out, before the caller can
    // see it.
    answer->AddRef();
    *out = answer;
    return zusys::kOk;
}

}  // namespace

int32_t QueryInterfaceFromMap(void* object, const InterfaceMapEntry* entries, const ZuIid* iid,
                              void** out)
{
    if (object == nullptr || entries == nullptr || entries[0].kind != kInterfaceMapPlain ||
        iid == nullptr || out == nullptr)
        std::abort();
    *out = nullptr;
    if (IsUnknown(*iid)) return Answer(object, entries[0], out);
    for (const InterfaceMapEntry* entry = entries; entry->kind != kInterfaceMapEnd; ++entry) {
        // An entry without an identifier skips the comparison and is tried for every request that
        // reaches it.
        if (entry->iid != nullptr && !SameBytes(*entry->iid, *iid)) continue;
        if (entry->kind == kInterfaceMapPlain) {
            if (entry->iid == nullptr) std::abort();
            return Answer(object, *entry, out);
        }
        // The kind word of a function entry holds the function itself.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const InterfaceMapFunction function = reinterpret_cast<InterfaceMapFunction>(entry->kind);
        const int32_t status = function(object, iid, out, entry->offset);
        // A positive status such as 1 moves on to the next entry, and so does a negative one from
        // an entry without an identifier.
        if (status == zusys::kOk || (status < 0 && entry->iid != nullptr)) return status;
    }
    return zusys::kNoInterface;
}
