/*
 * Does a poll's work with plain containers. Poll holds the provider lock from start to end, finds
 * the record for the host's URL, and hands out names only when the cache's version differs from
 * the one last handed out. FloorCache is locked inside it, once per call, so Install can run
 * between two of Poll's reads.
 */
#include "bench/PollFloor.h"

#include <cstddef>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "provider/UrlBytesKey.h"

namespace benchfloor {
namespace {

// Each attribute name starts with its length in bytes.
constexpr unsigned char kName[] = {1, 'n'};
constexpr unsigned char kFlags[] = {1, 'f'};
constexpr unsigned char kGroup[] = {1, 'g'};
constexpr unsigned char kId[] = {2, 'i', 'd'};

void HandOut(const std::vector<std::string>& names, HostArrayHandle* outNames)
{
    *outNames = reinterpret_cast<HostArrayHandle>(HostAllocZeroedHandle(8 * names.size() + 24));
    // Room for three names is 48 bytes: five slots of eight, two of them for the entries after the
    // names, and eight bytes ahead of the slots.
    HostVariant* slot = (**outNames)->elt;
    for (const std::string& name : names) {
        HandOutName(slot, name);
        ++slot;
    }
    HostVariantSetU32Attr(slot, kGroup, 0xFFFFFFFF);
    HostVariantSetU32Attr(slot, kId, 0xFFFFFFFF);
    HostVariantSetU32Attr(slot, kFlags, 0x30000);
    ++slot;
    HostVariantSetU32Attr(slot, kId, 3);
    HostVariantSetU32Attr(slot, kFlags, 0x30000);
    (**outNames)->cnt = static_cast<int32_t>(names.size() + 2);
}

}  // namespace

void HandOutName(HostVariant* slot, std::string_view name)
{
    HostStrHandle utf8 = nullptr;
    HostStrHandle system = nullptr;
    HostMakeString(&utf8, static_cast<int32_t>(name.size()),
                   reinterpret_cast<const unsigned char*>(name.data()));
    HostUtf8ToSystem(utf8, &system);
    HostFreeHandle(utf8);
    HostVariantSetStrAttr(slot, kName, system);
    HostVariantSetU32Attr(slot, kFlags, 0x30000);
    HostFreeHandle(system);
}

bool FloorCache::IsReady()
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    return ready_.load();
}

int32_t FloorCache::GetVersion()
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    return version_.load();
}

void FloorCache::GetNames(std::vector<std::string>& out)
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    out.assign(names_.begin(), names_.end());
}

void FloorCache::Install(std::set<std::string>& names)
{
    boost::lock_guard<boost::mutex> lock(mutex_);
    names_.swap(names);
    version_.fetch_add(1);
}

PollFloor::PollFloor(const std::string& url)
    : cache_(boost::make_shared<FloorCache>())
{
    // Versions start at 100, so a last version of 0 makes the first successful poll hand out a
    // list, even one without names.
    registry_.emplace(url, Record{cache_, 0});
}

int32_t PollFloor::Poll(uint32_t appRef, HostArrayHandle* outNames)
{
    boost::lock_guard<boost::mutex> lock(providerMutex_);
    refs_.insert(appRef);
    HostStrHandle url = nullptr;
    if (HostQueryAppUrl(appRef, &url) != 0 || url == nullptr) {
        return -1;
    }
    const std::string_view bytes(reinterpret_cast<const char*>((*url)->str),
                                 static_cast<std::size_t>((*url)->cnt));
    // Looks up by the host's bytes without building a std::string; UrlBytesHash must agree with
    // the map's own hash, or equal keys are missed.
    const auto found = registry_.find(bytes, horlo::UrlBytesHash(), horlo::UrlBytesEqual());
    if (found == registry_.end()) {
        return -1;
    }
    Record& record = found->second;
    if (!record.cache->IsReady()) {
        return -1;
    }
    // Read before the names: an Install in between gives newer names under the older version, so
    // the next poll hands them out again; the other order could miss them.
    const int32_t version = record.cache->GetVersion();
    if (version == record.lastVersion) {
        return 1;
    }
    std::vector<std::string> names;
    record.cache->GetNames(names);
    HandOut(names, outNames);
    record.lastVersion = version;
    return 0;
}

}  // namespace benchfloor
