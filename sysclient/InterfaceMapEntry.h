// Table-driven QueryInterface for COM-style objects.
//
// A table is an array of entries ended by one of kind kInterfaceMapEnd. Its
// first entry must be plain: it answers IUnknown. A contract violation (null
// object, identifier or out pointer, a first entry that is not plain, a plain
// entry without identifier) ends the process (abort).
#pragma once

#include <cstdint>

#include "sysapi/SysApi.h"

// Called for a function entry with (object, identifier, out, the entry's
// offset); returns a status.
typedef int32_t (*InterfaceMapFunction)(void* object, const ZuIid* iid, void** out,
                                        uintptr_t offset);

inline constexpr uintptr_t kInterfaceMapEnd = 0;
inline constexpr uintptr_t kInterfaceMapPlain = 1;

struct InterfaceMapEntry {
    const ZuIid* iid;  // null: answers every identifier (function entries only)
    uintptr_t offset;  // of the interface's table pointer within the object
    uintptr_t kind;    // kInterfaceMapEnd, kInterfaceMapPlain, or an InterfaceMapFunction
};

// Sets *out to null, then answers iid from the table: a plain entry yields
// object + offset with one reference added (status 0); a function entry's
// status ends the walk when it is 0, or negative on an entry with an
// identifier. Without an answer: 0x80004002 (no such interface).
int32_t QueryInterfaceFromMap(void* object, const InterfaceMapEntry* entries, const ZuIid* iid,
                              void** out);
