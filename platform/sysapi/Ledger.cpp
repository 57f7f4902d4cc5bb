/*
 * Keeps reference counts in a map from an object's address to its kind, count and serial number.
 * Enter lists an object with one reference, AddRef and Release change the count, and the entry
 * goes with the last Release or with Leave. Methods that touch the map lock one non-recursive
 * mutex, so none of them may call another while holding it.
 */
#include "platform/sysapi/Ledger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zusim {

namespace {

[[noreturn]] void ReferenceOfDeadObject(const char* operation, const void* object) noexcept
{
    std::fprintf(stderr, "zusysapi: %s on %p, which was already released for the last time\n",
                 operation, object);
    // An abort runs no static destructors, so the ledger's closing report does not follow this
    // message.
    std::abort();
}

}  // namespace

const char* KindName(ZusimKind kind) noexcept
{
    switch (kind) {
    case ZUSIM_KIND_FRAMEWORK:
        return "framework";
    case ZUSIM_KIND_ITEM_ENUMERATOR:
        return "item-enumerator";
    case ZUSIM_KIND_ITEM:
        return "item";
    case ZUSIM_KIND_STRING_ENUMERATOR:
        return "string-enumerator";
    case ZUSIM_KIND_COLLECTION:
        return "collection";
    case ZUSIM_KIND_HELD_SINK:
        return "held-sink";
    case ZUSIM_KIND_COUNT:
        break;
    }
    return "unknown";
}

Ledger& Ledger::Instance()
{
    static Ledger ledger;
    return ledger;
}

Ledger::~Ledger()
{
    if (Total() == 0) return;
    // Report builds strings and may throw, which must not leave a destructor. The fallback needs
    // only the number.
    try {
        std::fprintf(stderr, "zusysapi: unloaded with live objects: %s\n", Report().c_str());
    } catch (...) {
        std::fprintf(stderr, "zusysapi: unloaded with %u live objects\n", Total());
    }
}

void Ledger::Enter(const void* object, ZusimKind kind)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Serials start at 1 and are not reused, so they give the order of creation even when an
    // address comes up again.
    entries_.emplace(object, Entry{kind, 1, nextSerial_++});
}

void Ledger::Leave(const void* object) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(object);
}

uint32_t Ledger::AddRef(const void* object) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = entries_.find(object);
    if (entry == entries_.end()) ReferenceOfDeadObject("AddRef", object);
    return ++entry->second.refs;
}

uint32_t Ledger::Release(const void* object) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = entries_.find(object);
    if (entry == entries_.end()) ReferenceOfDeadObject("Release", object);
    const uint32_t left = --entry->second.refs;
    // Erased under the same lock that took the count to 0, before the caller frees the memory; a
    // new object at that address can then be entered afresh.
    if (left == 0) entries_.erase(entry);
    return left;
}

bool Ledger::IsLive(const void* object, ZusimKind kind) const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = entries_.find(object);
    // False both for an unknown address and for one listed under another kind.
    return found != entries_.end() && found->second.kind == kind;
}

uint32_t Ledger::Live(ZusimKind kind) const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t count = 0;
    for (const auto& entry : entries_)
        if (entry.second.kind == kind) ++count;
    return count;
}

uint32_t Ledger::Total() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(entries_.size());
}

std::string Ledger::Report() const
{
    std::vector<Entry> live;
    {
        // Copies the entries so that sorting and formatting happen without the lock, and other
        // threads wait only for the copy.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : entries_) live.push_back(entry.second);
    }
    if (live.empty()) return "none";
    // The map is ordered by address, which says nothing about age.
    std::sort(live.begin(), live.end(),
              [](const Entry& a, const Entry& b) { return a.serial < b.serial; });
    std::string report;
    for (const Entry& entry : live) {
        if (!report.empty()) report += ", ";
        report += KindName(entry.kind);
        report += "#" + std::to_string(entry.serial) + " refs=" + std::to_string(entry.refs);
    }
    return report;
}

}  // namespace zusim
