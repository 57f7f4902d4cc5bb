#include "platform/host/wbhost/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

[[noreturn]] void OutputFailed(int error)
{
    throw WbhostError(ExitCode::kOutputFailed,
                      "cannot write the standard output (" +
                          (error != 0 ? std::generic_category().message(error) : "write error") +
                          ")");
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
