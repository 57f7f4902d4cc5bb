/*
 * Keeps the reference counts of the fakes and a process-wide list of those alive. Constructor and
 * destructor enter and remove a fake under one mutex, and ExpectNoOutstandingReferences walks that
 * list under the same mutex to report what is left.
 */
#include "tests/sysclient/fake/FakeObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "tests/sysclient/fake/FakeBStr.h"

namespace fake {

namespace {

std::mutex& LiveMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<const FakeObject*>& Live()
{
    static std::vector<const FakeObject*> live;
    return live;
}

}  // namespace

FakeObject::FakeObject(std::string name)
    : name_(std::move(name))
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    Live().push_back(this);
}

FakeObject::~FakeObject()
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    // The search always succeeds: every fake enters itself on construction and copying is deleted.
    Live().erase(std::find(Live().begin(), Live().end(), this));
}

uint32_t FakeObject::Retain()
{
    ++retains_;
    return static_cast<uint32_t>(++references_);
}

uint32_t FakeObject::Drop()
{
    // An extra release is only counted; the count stays at 0, so a later Retain still yields 1.
    if (references_.load() <= 0) {
        ++overReleases_;
        return 0;
    }
    const int left = --references_;
    // Runs only on the step from 1 to 0.
    if (left == 0 && onLastRelease) onLastRelease();
    return static_cast<uint32_t>(left);
}

void ExpectNoOutstandingReferences(const char* file, int line)
{
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        for (const FakeObject* object : Live()) {
            if (object->references() != 0)
                ADD_FAILURE_AT(file, line)
                    << object->name() << " holds " << object->references() << " references";
            if (object->overReleases() != 0)
                ADD_FAILURE_AT(file, line) << object->name() << " released "
                                           << object->overReleases() << " times too often";
        }
    }
    if (LiveBStrCount() != 0) ADD_FAILURE_AT(file, line) << LiveBStrCount() << " strings not freed";
}

}  // namespace fake
