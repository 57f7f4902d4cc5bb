// The stand-in system library reads the inventory file named by
// ZUSYSAPI_SIM_INVENTORY when it is first used. wbhost asks it right after
// loading the plug-in, before the plug-in uses it, so that a file that cannot
// be used at the start ends the run with its own code and one message,
// wbhost's. A later bad edit (--watch) is the library's to report; it keeps
// the inventory it had.
#pragma once

namespace wbhost {

class DynamicLibrary;

// Throws WbhostError(kInventory) with the library's account of the problem.
// Passes when the system library that the given library reaches (the plug-in,
// or the system library itself) is not the stand-in (it lacks
// zusim_TakeInventoryError), or none is reached.
void CheckStandInInventory(const DynamicLibrary& library);

}  // namespace wbhost
