#include "platform/host/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/host/WbhostError.h"

namespace wbhost {
namespace {

[[noreturn]] void OutputFailed(int error)
{
    throw WbhostError(ExitCode::kOutputFailed,
                      "cannot write the standard output (" +
                          std::string(error != 0 ? std::strerror(error) : "write error") + ")");
}

}  // namespace

void CheckWritten(const std::ostream& out)
{
    if (out.bad()) OutputFailed(errno);
}

void CloseStandardOutput()
{
    errno = 0;
    std::cout.flush();
    CheckWritten(std::cout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) OutputFailed(errno);
    // Whatever was written went through a successful flush, so EBADF means
    // that descriptor 1 was closed from the start and received nothing.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF) OutputFailed(errno);
}

}  // namespace wbhost
