/*
 * Draws and erases one status line, with shownWidth_ as both the length to blank out and the sign
 * that a line is shown.
 */
#include "platform/host/wbhost/WaitStatusLine.h"

#include <cstdio>

namespace wbhost {

void WaitStatusLine::Update(std::chrono::steady_clock::duration waited)
{
    if (!terminal_ || waited < kQuietPeriod) return;
    // The first drawing is not held back; after one at 1.0 s, a call at 1.2 s does nothing and one
    // at 1.25 s redraws.
    if (shownWidth_ != 0 && waited - shownAt_ < kRedrawPeriod) return;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(waited).count());
    const std::string text =
        "wbhost: waiting for the discovery of " + target_ + ": " + seconds + " s";
    // The seconds only grow, so each text covers the one before.
    out_ << '\r' << text << std::flush;
    shownWidth_ = text.size();
    shownAt_ = waited;
}

void WaitStatusLine::Clear()
{
    if (shownWidth_ == 0) return;
    out_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
    shownWidth_ = 0;
}

}  // namespace wbhost
