// Which of the modules a fault sweep tells apart a code address lies in, and
// on whose behalf the code at a return address runs. Everything that is none
// of them is the runtime (the C and C++ libraries, Boost, a sanitizer's
// runtime): it works for whoever called it.
//
// Lookups neither allocate nor lock, so the heap and thread interposers may
// use them; Build must have run first (before that, everything is runtime).
// CodeSegmentOf needs no Build; ThreadStartedFor is the calling thread's own.
#pragma once

#include <cstdint>

namespace horlotest {

enum class Module { Runtime, Plugin, StandIn, Test, Loader };

class CodeMap {
public:
    // Records the code segments of the objects loaded now: the plug-in (by its
    // path), the two stand-ins, this program and the dynamic loader.
    static void Build(const char* pluginPath);
    static Module Of(uintptr_t address) noexcept;
    // The module of the code that returnAddress returns into; for runtime
    // code, the first caller further out on the stack that is not runtime.
    // Runtime when there is none.
    static Module Behalf(const void* returnAddress) noexcept;

    // The executable segment of whichever loaded object holds code; empty
    // when none does.
    struct Segment {
        uintptr_t begin = 0;
        uintptr_t end = 0;
    };
    static Segment CodeSegmentOf(const void* code) noexcept;

    // On whose behalf the calling thread was started (the thread tracker
    // marks it); Runtime for the threads it did not start for a module.
    static void MarkThreadStartedFor(Module module) noexcept;
    static Module ThreadStartedFor() noexcept;
};

}  // namespace horlotest
