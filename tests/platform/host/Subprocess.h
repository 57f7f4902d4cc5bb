// A child program for the end-to-end tests, with its stdout and stderr
// captured through pipes. Waits are bounded by a failsafe; a child still
// running when the owner goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ProcessOutcome {
    int exitCode = -1;  // -1 unless the child exited
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    long maxRssKiB = 0;  // the child's peak resident memory
    std::string out;
    std::string err;
};

class Subprocess {
public:
    explicit Subprocess(const std::vector<std::string>& argv);
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    ~Subprocess();

    // Reads until stdout holds text; false when the child closed it first or
    // the failsafe ran out.
    bool WaitForOutput(const std::string& text, std::chrono::seconds failsafe);
    // The same for stderr.
    bool WaitForError(const std::string& text, std::chrono::seconds failsafe);
    void Signal(int signal) const;
    // Reads both pipes to their end and reaps the child, killing it at the failsafe.
    ProcessOutcome Finish(std::chrono::seconds failsafe = std::chrono::seconds(60));

private:
    // Reads until stream (filled from fd) holds text.
    bool WaitFor(const std::string& stream, const int& fd, const std::string& text,
                 std::chrono::seconds failsafe);
    // Reads whatever is ready within the time left; false once both pipes are closed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline);
    void CloseFd(int& fd);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    ProcessOutcome outcome_;
};

// Runs argv to its end.
ProcessOutcome RunProgram(const std::vector<std::string>& argv);
