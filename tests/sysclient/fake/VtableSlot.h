// The vtable position a pointer to virtual member function designates: in
// the Itanium ABI its first word holds 1 + 8 * position.
#pragma once

#include <cstdint>
#include <cstring>

namespace fake {

template <class MemberPointer>
long VtableSlot(MemberPointer member)
{
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "an Itanium pointer to member function");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    if (words[0] % 8 != 1) return -1;  // not a virtual function
    return static_cast<long>((words[0] - 1) / 8);
}

}  // namespace fake
