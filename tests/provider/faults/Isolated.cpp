/*
 * Forks, runs the body in the child and carries its report back through a pipe as raw bytes, which
 * works because ChildReport holds plain values and arrays with no pointers. The parent reads the
 * report first, then collects the exit status, and replaces the verdict with a reason of its own
 * when the child did not end properly.
 */
#include "Isolated.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace horlotest {
namespace {

// A pipe may deliver the report in pieces, hence the loop. End of file before size bytes means
// that the child ended early and counts as failure.
bool ReadAll(int fd, void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void WriteAll(int fd, const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, bytes + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        // Nothing is reported here; the parent notices the short report in ReadAll.
        if (n <= 0) return;
        put += static_cast<size_t>(n);
    }
}

void Fail(ChildReport& report, const std::string& reason)
{
    report.passed = false;
    // A reason longer than the array is cut to 4095 characters and stays terminated.
    std::snprintf(report.problems, sizeof report.problems, "%s", reason.c_str());
}

}  // namespace

ChildReport Isolated(void (*body)(ChildReport&, const void*), const void* argument,
                     unsigned timeoutSeconds)
{
    ChildReport report;
    int channel[2];
    if (pipe(channel) != 0) {
        Fail(report, "no pipe");
        return report;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The default action of SIGALRM ends the child, which the parent reports as a hang; 0
        // seconds would set no alarm.
        alarm(timeoutSeconds);
        static ChildReport mine;
        body(mine, argument);
        WriteAll(channel[1], &mine, sizeof mine);
        // Skips exit handlers, static destructors and the flushing of stdio buffers copied from
        // the parent.
        _exit(0);
    }
    // While the parent held this end open, ReadAll would never see end of file from a child that
    // died.
    close(channel[1]);
    const bool reported = child > 0 && ReadAll(channel[0], &report, sizeof report);
    close(channel[0]);
    int status = 0;
    // Waiting comes after reading: a child whose report did not fit the pipe's buffer would block
    // in write and never exit.
    if (child > 0) waitpid(child, &status, 0);
    if (child < 0) {
        Fail(report, "cannot fork");
    } else if (WIFSIGNALED(status)) {
        Fail(report,
             WTERMSIG(status) == SIGALRM
                 ? "hangs"
                 // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps strsignal's buffer per thread
                 : std::string("crashes with signal ") + strsignal(WTERMSIG(status)));
    } else if (!reported || WEXITSTATUS(status) != 0) {
        Fail(report, "ends without a report, exit status " + std::to_string(WEXITSTATUS(status)));
    }
    // The bytes came from another process as they were, so the terminator is set here whatever the
    // child wrote.
    report.problems[sizeof report.problems - 1] = '\0';
    return report;
}

}  // namespace horlotest
