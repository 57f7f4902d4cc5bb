// The program's own malloc, calloc, realloc, free and operator new/delete,
// which count the allocations made on the plug-in's behalf (CodeMap::Behalf
// of the caller is the plug-in: its own code, or the runtime working for it)
// and fail the one chosen: null from the C functions, std::bad_alloc from
// operator new. Everything else is passed to the allocator next in line;
// freed blocks are overwritten first.
// Counting starts with Start; any thread may call.
#pragma once

#include <cstdint>

namespace horlotest {

class AllocationFaults {
public:
    // From now on allocations are counted (CodeMap must be built).
    static void Start();
    // The ordinal-th allocation counted from now on fails; 0 fails none.
    static void FailAt(uint64_t ordinal);
    // Allocations counted since the last FailAt (or Start).
    static uint64_t Count();
    static bool Fired();
    // Marks the calling thread as one the plug-in started; whether the
    // failure hit an operator new on such a thread, thrown as std::bad_alloc
    // or answered as null to the nothrow form (not a C allocation, whose
    // null the caller answers in its own way).
    static void MarkPluginThread();
    static bool NewFailedOnPluginThread();
};

// Called with every block freed, before it is freed.
typedef void (*FreeObserver)(const void* block);
void ObserveFrees(FreeObserver observer);

}  // namespace horlotest
