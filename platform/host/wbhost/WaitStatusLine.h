// The line that tells a person at a terminal that wbhost is still waiting for
// a target's discovery: shown once the wait passes kQuietPeriod, rewritten in
// place with '\r' at most every kRedrawPeriod, and erased again before
// anything else is printed. Never shown on a stream that is not a terminal.
// Used on wbhost's main thread only.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <utility>

namespace wbhost {

class WaitStatusLine {
public:
    static constexpr std::chrono::seconds kQuietPeriod{1};
    static constexpr std::chrono::milliseconds kRedrawPeriod{250};

    // terminal: whether out is shown on a terminal.
    WaitStatusLine(std::ostream& out, bool terminal, std::string target)
        : out_(out),
          terminal_(terminal),
          target_(std::move(target))
    {
    }
    WaitStatusLine(const WaitStatusLine&) = delete;
    WaitStatusLine& operator=(const WaitStatusLine&) = delete;
    ~WaitStatusLine() { Clear(); }

    // Shows how long the wait has lasted, if it is time to.
    void Update(std::chrono::steady_clock::duration waited);
    // Erases the line if it is shown.
    void Clear();

private:
    std::ostream& out_;
    bool terminal_;
    std::string target_;
    size_t shownWidth_ = 0;
    std::chrono::steady_clock::duration shownAt_{};
};

}  // namespace wbhost
