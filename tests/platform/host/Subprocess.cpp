/*
 * Starts a child with stdin from /dev/null and a pipe each for stdout and stderr, then gathers
 * both in one ProcessOutcome. All reading goes through ReadSome, which serves the two pipes
 * together so that a child cannot block on a full one while the other is being waited for. Finish
 * drains the pipes, reaps the child and marks it as gone, after which the destructor has nothing
 * left to kill.
 */
#include "tests/platform/host/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>

namespace {

// The default argument takes errno at the point of the call. posix_spawn returns its error number
// instead of setting errno, so the constructor passes that one explicitly.
[[noreturn]] void Fail(const char* what, int error = errno)
{
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

Subprocess::Subprocess(const std::vector<std::string>& argv)
{
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the pipe ends out of the child, except for the copies that dup2 makes as
    // 1 and 2, which do not inherit the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) Fail("pipe2");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        Fail("pipe2");
    }
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, its own reads never reach the end of the stream and
    // Finish would run into its failsafe.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        // The destructor does not run for an object whose constructor throws, so the read ends are
        // closed here.
        CloseFd(outFd_);
        CloseFd(errFd_);
        pid_ = -1;
        Fail("posix_spawn", spawned);
    }
}

Subprocess::~Subprocess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(outFd_);
    CloseFd(errFd_);
}

void Subprocess::CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

bool Subprocess::ReadSome(std::chrono::steady_clock::time_point deadline)
{
    // poll skips negative descriptors, so a pipe already closed can keep its place in the array.
    std::array<pollfd, 2> fds{{{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as an endless wait.
    const int ready =
        poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno != EINTR) Fail("poll");
    const std::array<std::pair<int*, std::string*>, 2> sinks{
        {{&outFd_, &outcome_.out}, {&errFd_, &outcome_.err}}};
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        // A hang-up sets revents even though only POLLIN was asked for; the read then returns 0
        // and the pipe is closed.
        if (ready <= 0 || fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0)
            sinks[i].second->append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            CloseFd(*sinks[i].first);
    }
    return true;
}

bool Subprocess::WaitForOutput(const std::string& text, std::chrono::seconds failsafe)
{
    return WaitFor(outcome_.out, outFd_, text, failsafe);
}

bool Subprocess::WaitForError(const std::string& text, std::chrono::seconds failsafe)
{
    return WaitFor(outcome_.err, errFd_, text, failsafe);
}

// stream and fd are references to members that ReadSome changes, which is how the loop sees new
// text and a closed pipe.
bool Subprocess::WaitFor(const std::string& stream, const int& fd, const std::string& text,
                         std::chrono::seconds failsafe)
{
    const auto deadline = std::chrono::steady_clock::now() + failsafe;
    while (stream.find(text) == std::string::npos) {
        if (fd < 0 || std::chrono::steady_clock::now() >= deadline) return false;
        ReadSome(deadline);
    }
    return true;
}

void Subprocess::Signal(int signal) const
{
    kill(pid_, signal);
}

ProcessOutcome Subprocess::Finish(std::chrono::seconds failsafe)
{
    const auto deadline = std::chrono::steady_clock::now() + failsafe;
    while (ReadSome(deadline)) {
        if (std::chrono::steady_clock::now() < deadline) continue;
        outcome_.timedOut = true;
        kill(pid_, SIGKILL);
        break;
    }
    int status = 0;
    rusage usage{};
    // Gives the resource usage of this one child together with its status.
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    outcome_.maxRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    return outcome_;
}

ProcessOutcome RunProgram(const std::vector<std::string>& argv)
{
    Subprocess process(argv);
    return process.Finish();
}
