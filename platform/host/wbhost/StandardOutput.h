// wbhost's standard output, where output that could not be written fails the
// run: a listing cut short must not look like a whole one. For the main
// thread only; std::cout is the stdio-synchronised stream on descriptor 1.
#pragma once

#include <ostream>

namespace wbhost {

// Throws WbhostError(kOutputFailed) when a write to out has failed, with the
// system's reason as the write left it in errno.
void CheckWritten(const std::ostream& out);

// Flushes std::cout and stdout and closes descriptor 1, so that an error the
// system reports only at the end (a full disk, a file system that writes
// late) fails the run as well. A descriptor that was never open is no error
// when nothing was written to it. Throws WbhostError(kOutputFailed).
void CloseStandardOutput();

}  // namespace wbhost
