// The library's two C entries, defined in wbhost itself so that the client
// code it links for --explain (the plug-in's search and rules) calls the
// libzusysapi.so.1 that wbhost loaded by its soname, as the plug-in would.
// They are not exported: a plug-in loaded by wbhost binds to the library.
//
// Main thread: Route before any client call, while the library stays loaded.
// Before it, or for an entry the library lacks, the entries answer
// 0x80004001 (not implemented).
#pragma once

#include "platform/host/record/SysApiLibrary.h"

namespace wbhost {

void RouteSysApiEntries(const SysApiLibrary& library);

}  // namespace wbhost
