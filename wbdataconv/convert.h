// UTF-8 text to a host string in the host's system encoding.
//
// On success the slot holds the new string, owned by whoever owns the slot,
// and whatever it held before has been disposed. On failure a zuerr::Exception
// (code -52004) is thrown, the slot is unchanged and every intermediate host
// string has been disposed. Host calls are made on the calling thread.
#pragma once

#include <string>

#include "hostapi/HostApi.h"

namespace wbdataconv {

void ConvertToHostString(const std::string& utf8, HostStrHandle& slot);

}  // namespace wbdataconv
