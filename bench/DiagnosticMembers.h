// The members the JSON writer benchmark writes: names member_00000,
// member_00001, ... and values cycling through texts shaped like diagnostics.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Mostly plain texts, as diagnostics carry them, with some that need escapes.
inline const char* const kDiagnosticValues[] = {
    "sysclient/framework/FrameworkHandle.cpp",
    "ZUSYS_ERROR_RESOURCE_NOT_FOUND",
    "horlo_wbprovider",
    "horlo://timing-rack-07.lab.example/system",
    "C:\\Program Files\\Horlo\\zusysapi.dll",
    "TimingSync1",
    "device \"PXI1Slot4\" did not answer\tafter 3 tries",
    "cache/SysapiCache.cpp",
};

struct DiagnosticMember {
    std::string name;
    std::string value;
};

inline std::vector<DiagnosticMember> DiagnosticMembers(std::size_t count)
{
    std::vector<DiagnosticMember> members;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "member_%05zu", i);
        members.push_back(
            {name,
             kDiagnosticValues[i % (sizeof kDiagnosticValues / sizeof kDiagnosticValues[0])]});
    }
    return members;
}
