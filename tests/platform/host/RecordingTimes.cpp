/*
 * Finds the measured times by searching the recording's text for the member names, without parsing
 * JSON, so the spelling and the space after each colon must match what the recorder writes.
 */
#include "tests/platform/host/RecordingTimes.h"

const std::string kTimeMembers[3] = {R"("framework_open_ms": )", R"("search_ms": )",
                                     R"("property_read_ms": )"};

std::string WithoutTimes(std::string recording)
{
    for (const std::string& member : kTimeMembers) {
        for (auto at = recording.find(member); at != std::string::npos;
             at = recording.find(member, at + 1)) {
            const std::size_t digits = at + member.size();
            // Replaces the whole run of digits, so 300 and 1250 both become a single #.
            recording.replace(digits, recording.find_first_not_of("0123456789", digits) - digits,
                              "#");
        }
    }
    return recording;
}

std::map<std::string, int> TimesIn(const std::string& recording)
{
    std::map<std::string, int> times;
    for (const std::string& member : kTimeMembers) {
        const std::size_t at = recording.find(member);
        // A missing member gets no entry, which lets callers count what was found.
        if (at != std::string::npos)
            times[member] = std::stoi(recording.substr(at + member.size()));
    }
    return times;
}
