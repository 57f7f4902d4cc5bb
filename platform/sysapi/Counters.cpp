/*
 * Keeps running totals, a search count per target and a log of registration calls, all under one
 * mutex. Reset clears the three together, so a reader sees them either before or after it.
 */
#include "platform/sysapi/Counters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sysapi/WideText.h"

namespace zusim {

void Counters::CountFrameworkCreation() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.frameworkCreations;
}

void Counters::CountSearch(const std::wstring& target)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The map entry comes first because it may throw; the total then stays equal to the sum over
    // the targets.
    ++searches_[target];
    ++counts_.searches;
}

void Counters::LogRegistrationCall(RegistrationCall call) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A call with a sink counts as a registration, whatever its status. One with neither sink nor
    // context counts as an unregistration; one with only a context is logged but not counted.
    if (call.sink != nullptr)
        ++counts_.registrations;
    else if (call.context == nullptr)
        ++counts_.unregistrations;
    try {
        registrationCalls_.push_back(std::move(call));
    } catch (const std::bad_alloc&) {
    }
}

void Counters::CountEndedByRelease(std::size_t count) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.registrationsEndedByRelease += count;
}

void Counters::CountFileReload() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.fileReloads;
}

void Counters::CountFileError() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.fileErrors;
}

void Counters::Reset() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = ZusimCounters{};
    searches_.clear();
    registrationCalls_.clear();
}

void Counters::Fill(ZusimCounters& out) const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    out.frameworkCreations = counts_.frameworkCreations;
    out.searches = counts_.searches;
    out.registrations = counts_.registrations;
    out.unregistrations = counts_.unregistrations;
    out.registrationsEndedByRelease = counts_.registrationsEndedByRelease;
    out.fileReloads = counts_.fileReloads;
    out.fileErrors = counts_.fileErrors;
}

uint64_t Counters::Searches(const std::wstring& target) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = searches_.find(target);
    // Looked up with find, so asking about an unknown target adds no entry.
    return found == searches_.end() ? 0 : found->second;
}

// The result is the size of the whole log, not the number copied, so a null out can be used to ask
// how much room is needed.
std::size_t Counters::CopyRegistrationCalls(ZusimRegistrationCall* out, std::size_t capacity) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t copied = out == nullptr ? 0 : std::min(capacity, registrationCalls_.size());
    for (std::size_t i = 0; i < copied; ++i) {
        const RegistrationCall& call = registrationCalls_[i];
        ZusimRegistrationCall& record = out[i];
        record = ZusimRegistrationCall{};
        const std::string target = WideToUtf8(call.target);
        // Leaves one byte for the terminating zero, which the cleared record supplies.
        std::size_t length = std::min(target.size(), sizeof record.target - 1);
        // With room for 5 bytes, "abcdé" has 6: byte 5 is the second half of the last character,
        // so the length drops to 4 and "abcd" is kept.
        while (length > 0 && length < target.size() &&
               (static_cast<unsigned char>(target[length]) & 0xC0) == 0x80)
            --length;  // cut before a whole character
        std::memcpy(record.target, target.data(), length);
        record.framework = call.framework;
        record.sink = call.sink;
        record.context = call.context;
        record.status = call.status;
    }
    return registrationCalls_.size();
}

}  // namespace zusim
