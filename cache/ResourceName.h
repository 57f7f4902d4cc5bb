// The resource-name forms of listed systems. Pure functions on UTF-8 bytes;
// nothing is validated, escaped or case-folded.
#pragma once

#include <string>

namespace horlo {

extern const char* const kLocalSystemName;  // "horlo://localhost/system"

// A host that holds a ':' and is not already bracketed (first byte '[' or
// last byte ']') is put in brackets; any other host is returned as it is.
std::string BracketHost(const std::string& host);

// "horlo://" + BracketHost(host) + "/system"; throws std::bad_alloc.
std::string NetworkSystemName(const std::string& host);

}  // namespace horlo
