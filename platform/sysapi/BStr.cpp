/*
 * Builds length-prefixed wide strings and passes them on: MakeBStr fills a block held by an owner
 * that frees it, and HandOut counts it before giving up ownership.
 */
#include "platform/sysapi/BStr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/sysapi/Ledger.h"

namespace zusim {

namespace {

uint32_t* LengthWord(wchar_t* text) noexcept
{
    return reinterpret_cast<uint32_t*>(text) - 1;
}

}  // namespace

void BStrBlockFree::operator()(wchar_t* text) const noexcept
{
    std::free(LengthWord(text));
}

OwnedBStr MakeBStr(std::wstring_view text)
{
    if (text.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("CzuBStr too long");
    static_assert(sizeof(uint32_t) == sizeof(wchar_t), "the units follow the length word unpadded");
    // Three units take 4 + (3 + 1) * 4 = 20 bytes.
    void* block = std::malloc(sizeof(uint32_t) + (text.size() + 1) * sizeof(wchar_t));
    if (block == nullptr) throw std::bad_alloc();
    auto* length = static_cast<uint32_t*>(block);
    *length = static_cast<uint32_t>(text.size());
    auto* units = reinterpret_cast<wchar_t*>(length + 1);
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(units, text.data(), text.size() * sizeof(wchar_t));
    units[text.size()] = L'\0';
    return OwnedBStr(units);
}

CzuBStr HandOut(OwnedBStr text) noexcept
{
    // Counted under the length word's address, the one the receiver frees.
    Ledger::Instance().CountBStr(LengthWord(text.get()));
    return text.release();
}

}  // namespace zusim
