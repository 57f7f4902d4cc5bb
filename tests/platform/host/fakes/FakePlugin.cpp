/*
 * Plays a fake's script through the plug-in's two exports. GetIOControlNames hands each call to
 * Answer, which fetches the target URL, takes the next step and, for result 0, has ListOf and
 * BuildArray turn its names into the host's array. Two counters carry the state from call to call
 * and start at zero when the library is loaded. They have no lock, so calls must not overlap. An
 * exception becomes result 7, as none may cross the C interface.
 */
#include "tests/platform/host/fakes/FakePlugin.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "hostapi/HostApi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::size_t scriptCalls = 0;
std::size_t forcedCalls = 0;

// The first byte is the length of the name, so "id" is stored as 2, 'i', 'd'.
const unsigned char kName[] = {1, 'n'};
const unsigned char kFlags[] = {1, 'f'};
const unsigned char kGroup[] = {1, 'g'};
const unsigned char kId[] = {2, 'i', 'd'};
constexpr uint32_t kFlagValue = 0x30000;

// A null handle counts as an empty URL. A failed query or a negative length gives no value, which
// Answer turns into 7.
std::optional<std::string> QueryUrl(uint32_t appRef)
{
    HostStrHandle url = nullptr;
    if (HostQueryAppUrl(appRef, &url) != 0) return std::nullopt;
    if (url == nullptr) return std::string();
    if ((*url)->cnt < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>((*url)->str),
                       static_cast<std::size_t>((*url)->cnt));
}

void SetName(HostVariant* slot, const std::string& name)
{
    HostStrHandle utf8 = nullptr;
    HostStrHandle system = nullptr;
    HostMakeString(&utf8, static_cast<int32_t>(name.size()),
                   reinterpret_cast<const unsigned char*>(name.data()));
    HostUtf8ToSystem(utf8, &system);
    HostFreeHandle(utf8);
    // A name that could not be converted leaves an entry with flags only.
    if (system != nullptr) HostVariantSetStrAttr(slot, kName, system);
    HostVariantSetU32Attr(slot, kFlags, kFlagValue);
    if (system != nullptr) HostFreeHandle(system);
}

// The layout the host expects: the names, then two trailing entries.
int32_t BuildArray(const std::vector<std::string>& names, HostArrayHandle* outNames)
{
    // 8 bytes for each entry, the two trailing ones included, and 8 more: four names take 56.
    auto* array = reinterpret_cast<HostArrayHandle>(HostAllocZeroedHandle(8 * names.size() + 24));
    *outNames = array;
    if (array == nullptr) return 6;
    HostVariant* slot = (*array)->elt;
    for (const std::string& name : names) SetName(slot++, name);
    HostVariantSetU32Attr(slot, kGroup, 0xFFFFFFFF);
    HostVariantSetU32Attr(slot, kId, 0xFFFFFFFF);
    HostVariantSetU32Attr(slot, kFlags, kFlagValue);
    ++slot;
    HostVariantSetU32Attr(slot, kId, 3);
    HostVariantSetU32Attr(slot, kFlags, kFlagValue);
    (*array)->cnt = static_cast<int32_t>(names.size() + 2);
    return 0;
}

std::vector<std::string> ListOf(const FakeStep& step, const std::string& url)
{
    std::vector<std::string> names;
    for (const std::string& name : step.names) names.push_back(name == "{url}" ? url : name);
    if (forcedCalls != 0) names.push_back("forced=" + std::to_string(forcedCalls));
    return names;
}

void LeakOneString()
{
    HostStrHandle leaked = nullptr;
    HostMakeString(&leaked, 4, reinterpret_cast<const unsigned char*>("leak"));
}

int32_t Answer(uint32_t appRef, HostArrayHandle* outNames, int32_t forceRefresh)
{
    const std::optional<std::string> url = QueryUrl(appRef);
    if (!url) return 7;
    // Returns before the script is touched, so a forced call uses up no step.
    if (forceRefresh != 0) {
        ++forcedCalls;
        return 2;
    }
    const std::vector<FakeStep>& script = FakeScript();
    if (scriptCalls >= script.size()) return 1;
    const FakeStep& step = script[scriptCalls++];
    if (step.note != nullptr) static_cast<void>(std::fputs(step.note, stderr));
    while (step.hang) pause();
    if (step.leakString) LeakOneString();
    if (step.result != 0) return step.result;
    return BuildArray(ListOf(step, *url), outNames);
}

}  // namespace

FAKE_EXPORT int32_t GetIOControlNames(uint32_t appRef, void*, void*, HostArrayHandle* outNames,
                                      void*, int32_t forceRefresh)
{
    try {
        return Answer(appRef, outNames, forceRefresh);
    } catch (...) {
        return 7;
    }
}

FAKE_EXPORT void ReleasingAppRef(uint32_t appRef)
{
    std::fprintf(stderr, "fake: released %u\n", static_cast<unsigned>(appRef));
}
