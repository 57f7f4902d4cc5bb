// The threads of this process as the kernel lists them, whoever started them.
#pragma once

namespace horlotest {

// Entries of /proc/self/task.
int ThreadsInProcess();

}  // namespace horlotest
