// The plug-in as the host sees it: loaded with dlopen, its two exports looked
// up by name. A load failure ends the benchmark program.
#pragma once

#include <cstdint>

#include "hostapi/HostApi.h"
#include "provider/WbProvider.h"

namespace benchplugin {

// The application reference every benchmark polls with.
constexpr uint32_t kAppRef = 1;

int32_t GetNames(uint32_t appRef, HostArrayHandle* outNames, int32_t forceRefresh);
void Release(uint32_t appRef);

// Polls without pause until a list with at least one name is handed out, and
// frees it.
void PollUntilListed(uint32_t appRef);

// Waits for every refresh and takes any list not yet handed out, so that once
// it returns nothing changes until the inventory does or a refresh is forced.
void Settle(uint32_t appRef);

// PollUntilListed, then Settle: a poll during the first refresh may have
// asked for another one.
void PollUntilSettled(uint32_t appRef);

// Forces a refresh once every earlier one has ended, and waits until it has
// ended too, without asking the plug-in.
void RefreshAndWait(uint32_t appRef);

}  // namespace benchplugin
