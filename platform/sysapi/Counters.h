// What the library was asked to do since the last reset: framework creations,
// searches per target, the calls of framework method 8 with their arguments,
// registrations ended by a framework's release, and the file reloads. Any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sysapi/SimControl.h"

namespace zusim {

struct RegistrationCall {
    std::wstring target;
    const void* framework;
    const void* sink;
    const void* context;
    int32_t status;
};

class Counters {
public:
    void CountFrameworkCreation() noexcept;
    void CountSearch(const std::wstring& target);
    // A record that cannot be stored (no memory) is dropped; the counts stay right.
    void LogRegistrationCall(RegistrationCall call) noexcept;
    void CountEndedByRelease(std::size_t count) noexcept;
    void CountFileReload() noexcept;
    void CountFileError() noexcept;
    void Reset() noexcept;

    // Fills the fields counted here; the notification fields are left alone.
    void Fill(ZusimCounters& out) const noexcept;
    uint64_t Searches(const std::wstring& target) const;
    // Copies up to capacity records; returns the number of records.
    std::size_t CopyRegistrationCalls(ZusimRegistrationCall* out, std::size_t capacity) const;

private:
    mutable std::mutex mutex_;
    ZusimCounters counts_{};
    std::map<std::wstring, uint64_t> searches_;
    std::vector<RegistrationCall> registrationCalls_;
};

}  // namespace zusim
