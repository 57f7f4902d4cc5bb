/*
 * Sorts code addresses by the module they belong to, and finds for runtime code the module that
 * called it. Build fills a fixed table of executable ranges from the objects loaded at that
 * moment; Of searches it, and Behalf unwinds the stack only when the immediate caller is runtime
 * code. An object loaded after Build counts as runtime until Build runs again. The table has no
 * lock, so Build must not overlap a lookup on another thread.
 */
#include "CodeMap.h"

#include <link.h>
#include <unwind.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace horlotest {
namespace {

struct Range {
    uintptr_t begin;
    uintptr_t end;
    Module module;
};

// Segments beyond this many are not recorded, and Of then answers Runtime for them.
constexpr int kMaxRanges = 32;
Range ranges[kMaxRanges];
int rangeCount = 0;
char pluginRealPath[PATH_MAX];
thread_local Module threadStartedFor = Module::Runtime;

Module ModuleNamed(const char* name, bool first)
{
    // dl_iterate_phdr reports the main program first, and its name may be empty.
    if (first || name[0] == '\0') return Module::Test;
    if (std::strstr(name, "libzusysapi") != nullptr) return Module::StandIn;
    if (std::strstr(name, "libwbhostrt") != nullptr) return Module::StandIn;
    if (std::strstr(name, "/ld-linux") != nullptr) return Module::Loader;
    char real[PATH_MAX];
    // Both paths are resolved, so a plug-in loaded through a symbolic link or a relative path
    // still matches. A name that resolves to no file falls through to Runtime.
    if (realpath(name, real) != nullptr && std::strcmp(real, pluginRealPath) == 0)
        return Module::Plugin;
    return Module::Runtime;
}

int AddObject(dl_phdr_info* info, size_t, void* firstSeen)
{
    bool& first = *static_cast<bool*>(firstSeen);
    const Module module = ModuleNamed(info->dlpi_name, first);
    first = false;
    // Runtime code takes no slot, because Of answers Runtime for whatever it does not find.
    if (module == Module::Runtime) return 0;
    for (int i = 0; i < info->dlpi_phnum && rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        // p_vaddr is relative to the load address: 0x7000 plus 0x1000 with a size of 0x500 gives
        // 0x8000 up to, but not including, 0x8500.
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        ranges[rangeCount++] = Range{begin, begin + segment.p_memsz, module};
    }
    return 0;
}

int FindCodeSegment(dl_phdr_info* info, size_t, void* raw)
{
    // The binding refers to the caller's pair, so assigning segment hands the result to
    // CodeSegmentOf.
    auto& [address, segment] = *static_cast<std::pair<uintptr_t, CodeMap::Segment>*>(raw);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        if (address >= begin && address < begin + header.p_memsz) {
            segment = CodeMap::Segment{begin, begin + header.p_memsz};
            return 1;
        }
    }
    return 0;
}

struct Walk {
    uintptr_t returnAddress;
    bool reached;
    Module found;
};

// Frames inside the interposer come first; the walk starts at the frame
// that returns into returnAddress.
_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* raw)
{
    Walk& walk = *static_cast<Walk*>(raw);
    const uintptr_t ip = _Unwind_GetIP(context);
    if (!walk.reached) {
        // The matching frame is itself skipped, since Behalf has already found it to be runtime
        // code.
        walk.reached = ip == walk.returnAddress;
        return _URC_NO_REASON;
    }
    // A return address may lie just past its call, at the start of the next
    // function: the call itself is one byte before.
    const Module module = CodeMap::Of(ip - 1);
    if (module == Module::Runtime) return _URC_NO_REASON;
    walk.found = module;
    return _URC_END_OF_STACK;
}

}  // namespace

void CodeMap::Build(const char* pluginPath)
{
    if (realpath(pluginPath, pluginRealPath) == nullptr) std::abort();
    rangeCount = 0;
    bool first = true;
    dl_iterate_phdr(AddObject, &first);
}

Module CodeMap::Of(uintptr_t address) noexcept
{
    for (int i = 0; i < rangeCount; ++i)
        if (address >= ranges[i].begin && address < ranges[i].end) return ranges[i].module;
    return Module::Runtime;
}

Module CodeMap::Behalf(const void* returnAddress) noexcept
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(returnAddress);
    const Module own = Of(address - 1);
    // With an empty table no frame could match, so the unwinding is spared.
    if (own != Module::Runtime || rangeCount == 0) return own;
    Walk walk{address, false, Module::Runtime};
    _Unwind_Backtrace(VisitFrame, &walk);
    return walk.found;
}

CodeMap::Segment CodeMap::CodeSegmentOf(const void* code) noexcept
{
    std::pair<uintptr_t, Segment> search{reinterpret_cast<uintptr_t>(code), Segment{}};
    dl_iterate_phdr(FindCodeSegment, &search);
    return search.second;
}

void CodeMap::MarkThreadStartedFor(Module module) noexcept
{
    threadStartedFor = module;
}

Module CodeMap::ThreadStartedFor() noexcept
{
    return threadStartedFor;
}

}  // namespace horlotest
