// The measured times in a recording: two recordings of the same answers
// differ only in them.
#pragma once

#include <map>
#include <string>

// Each followed by the number of milliseconds a call took.
extern const std::string kTimeMembers[3];

// A recording with every measured time written as "#", so that two
// recordings of the same answers compare equal however long the calls took.
std::string WithoutTimes(std::string recording);

// The measured times of a recording, by member.
std::map<std::string, int> TimesIn(const std::string& recording);
