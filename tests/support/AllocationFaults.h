// The test program's own heap: the malloc family, free and every
// operator new and delete, defined in the program so that they win over the C
// library's for every library of the process, the plug-in included. They
// count, fail the allocation chosen (null from the C functions and the
// nothrow forms, std::bad_alloc from operator new) and pass everything else to
// the allocator next in line (the C library's, or a sanitizer's, which still
// pairs every block). Link test_support_heap into the programs that want it.
//
// Any thread may call. Each way of failing is armed on its own:
// - on the calling thread, by count of its operator new calls;
// - the next nothrow operator new of any thread;
// - by count of the operator new calls from one module's code on other threads;
// - by count of all allocations made on the plug-in's behalf (CodeMap).
#pragma once

#include <cstddef>
#include <cstdint>

namespace horlotest {

// Bytes of heap in use by the whole process, from every thread and library
// (usable sizes of the blocks handed out and not freed, or a sanitizer's own count).
size_t HeapBytesInUse() noexcept;

// The n-th operator new made on the calling thread from now on (1: the
// next) fails. 0 disarms.
void FailAllocationOnThisThread(unsigned n);
// Whether the failure last armed on the calling thread has happened.
bool AllocationFailedOnThisThread();

// The next nothrow operator new made on any thread fails (null), for an
// allocation made on a thread the test does not run, such as a refresh's.
void FailNextNothrowAllocation();
// Whether that failure has happened since it was last armed.
bool NothrowAllocationFailed();
// The n-th operator new called from the code of the module that holds code
// (a function of a loaded library), on any thread but the calling one, fails
// from now on; 0 disarms. Allocations made on the module's behalf inside
// other libraries do not count.
void FailAllocationFromModuleOnOtherThreads(const void* code, unsigned n);
// Whether the failure last armed with it has happened.
bool AllocationFromModuleFailed();

// The allocations made on the plug-in's behalf (CodeMap::Behalf of the
// caller is the plug-in: its own code, or the runtime working for it).
class AllocationFaults {
public:
    // From now on allocations are counted (CodeMap must be built).
    static void Start();
    // The ordinal-th allocation counted from now on fails; 0 fails none.
    static void FailAt(uint64_t ordinal);
    // Allocations counted since the last FailAt (or Start).
    static uint64_t Count();
    static bool Fired();
    // Whether the failure hit an operator new on a thread started for the
    // plug-in (CodeMap::ThreadStartedFor), thrown as std::bad_alloc or
    // answered as null to the nothrow form (not a C allocation, whose null
    // the caller answers in its own way).
    static bool NewFailedOnPluginThread();
};

// Called with every block freed, before it is freed.
typedef void (*FreeObserver)(const void* block);
void ObserveFrees(FreeObserver observer);

// While one lives, every block freed is overwritten first, so that a later
// use of it goes wrong also without a sanitizer. Under a sanitizer, which
// keeps its own books on freed memory, blocks are left as they are.
class ScribbleOnFree {
public:
    ScribbleOnFree();
    ~ScribbleOnFree();
    ScribbleOnFree(const ScribbleOnFree&) = delete;
    ScribbleOnFree& operator=(const ScribbleOnFree&) = delete;
};

}  // namespace horlotest
