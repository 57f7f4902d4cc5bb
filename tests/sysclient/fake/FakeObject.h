// Reference accounting shared by every fake of the system library.
//
// A fake starts with no reference; the code under test receives one each
// time a fake hands itself out (or the code AddRefs it), and must give each
// back. Fakes are owned by the test, not by their count, so a missing or an
// extra Release shows up as a count rather than as a crash.
// ExpectNoOutstandingReferences checks every live fake and every string the
// fakes handed out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace fake {

class FakeObject {
public:
    explicit FakeObject(std::string name);
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;
    virtual ~FakeObject();

    const std::string& name() const { return name_; }
    int references() const { return references_.load(); }
    int overReleases() const { return overReleases_.load(); }
    // References taken since construction, given back or not.
    int retains() const { return retains_.load(); }

    // Runs when a Release brings the count back to 0.
    std::function<void()> onLastRelease;

protected:
    uint32_t Retain();
    uint32_t Drop();

private:
    std::string name_;
    std::atomic<int> references_{0};
    std::atomic<int> overReleases_{0};
    std::atomic<int> retains_{0};
};

// Fails (at the caller's file and line) for every fake holding references or
// released below 0, and for every handed-out string not freed.
void ExpectNoOutstandingReferences(const char* file, int line);

}  // namespace fake

#define EXPECT_NO_OUTSTANDING_REFERENCES() ::fake::ExpectNoOutstandingReferences(__FILE__, __LINE__)
