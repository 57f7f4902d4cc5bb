/*
 * Counts threads by listing a procfs directory, and aborts if it cannot be opened.
 */
#include "ProcessThreads.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace horlotest {

int ThreadsInProcess()
{
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir("/proc/self/task"), &closedir);
    if (!tasks) {
        std::perror("/proc/self/task");
        std::abort();
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks.get())) {
        // Thread entries are numeric ids; this skips "." and "..".
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    return count;
}

}  // namespace horlotest
