// Control over the heap allocations of the test program, through replaced
// operator new and delete: the program's definitions win over every
// library's, the plug-in's included. Both go to malloc and free, so the
// sanitizers still pair every block.
#pragma once

namespace horlotest {

// The n-th operator new made on the calling thread from now on (1: the
// next) fails: std::bad_alloc, or null from the nothrow forms. 0 disarms.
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

// While one lives, every block given back to operator delete is overwritten
// first, so that a later use of it goes wrong also without a sanitizer.
class ScribbleOnFree {
public:
    ScribbleOnFree();
    ~ScribbleOnFree();
    ScribbleOnFree(const ScribbleOnFree&) = delete;
    ScribbleOnFree& operator=(const ScribbleOnFree&) = delete;
};

}  // namespace horlotest
