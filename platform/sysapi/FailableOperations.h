// The operations of the stand-in library that can be made to fail: each
// counts its calls and answers the status a test arms for it. The fault plan
// accepts exactly these, and tests that sweep or arm faults take them from
// here. Constants only; any thread may read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sysapi/SimControl.h"

namespace zusim {

struct FailableOperation {
    const char* name;
    ZusimInterface iface;
    uint32_t position;
    // Delivers something (an output, a value), which it may also do before
    // answering a positive status.
    bool read;
};

inline constexpr FailableOperation kFailableOperations[] = {
    {"CreateFramework", ZUSIM_IF_ENTRY, 0, true},
    {"CreateCollection", ZUSIM_IF_ENTRY, 1, true},
    {"QueryFramework", ZUSIM_IF_FRAMEWORK, 0, true},
    {"Search", ZUSIM_IF_FRAMEWORK, 3, true},
    {"Register", ZUSIM_IF_FRAMEWORK, 8, false},
    {"QueryItemEnumerator", ZUSIM_IF_ITEM_ENUMERATOR, 0, true},
    {"ItemNext", ZUSIM_IF_ITEM_ENUMERATOR, 3, true},
    {"QueryItem", ZUSIM_IF_ITEM, 0, true},
    {"Presence", ZUSIM_IF_ITEM, 4, true},
    {"ReadInt32", ZUSIM_IF_ITEM, 16, true},
    {"ReadUInt32", ZUSIM_IF_ITEM, 17, true},
    {"ReadText", ZUSIM_IF_ITEM, 20, true},
    {"QueryStringEnumerator", ZUSIM_IF_STRING_ENUMERATOR, 0, true},
    {"StringNext", ZUSIM_IF_STRING_ENUMERATOR, 3, true},
    {"QueryCollection", ZUSIM_IF_COLLECTION, 0, true},
    {"AddBag", ZUSIM_IF_COLLECTION, 5, false},
};

inline constexpr size_t kFailableOperationCount =
    sizeof kFailableOperations / sizeof kFailableOperations[0];

constexpr uint32_t HighestFailablePosition()
{
    uint32_t highest = 0;
    for (const FailableOperation& operation : kFailableOperations)
        highest = operation.position > highest ? operation.position : highest;
    return highest;
}

// Positions 0 up to the highest that can fail: the rows of a table of calls.
inline constexpr uint32_t kFailablePositions = HighestFailablePosition() + 1;

constexpr const FailableOperation* FindFailable(ZusimInterface iface, uint32_t position)
{
    for (const FailableOperation& operation : kFailableOperations)
        if (operation.iface == iface && operation.position == position) return &operation;
    return nullptr;
}

// A position that a call site hands the fault plan, checked as the program
// is compiled: a constexpr variable initialised with one that the table does
// not list does not compile (the table would not count its calls).
// It compares fields, not FindFailable's pointer, which a sanitized build
// cannot compare as a constant.
constexpr uint32_t FailablePosition(ZusimInterface iface, uint32_t position)
{
    for (const FailableOperation& operation : kFailableOperations)
        if (operation.iface == iface && operation.position == position) return position;
    throw "not a failable operation";
}

}  // namespace zusim
