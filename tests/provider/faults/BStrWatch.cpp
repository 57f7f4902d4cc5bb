/*
 * Keeps a fixed table of block addresses: the library's hand-out observer enters a block, the free
 * observer takes it out, so what is still in the table is what nobody has freed. Slots are claimed
 * and emptied by compare-exchange, so the callbacks need no lock. Outstanding and Describe read
 * the table as it stands at that moment.
 */
#include "BStrWatch.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "AllocationFaults.h"
#include "platform/sysapi/SimControl.h"

namespace horlotest {
namespace {

// A receiver holds few strings at a time; more than this is reported as
// a leak in itself.
constexpr int kSlots = 256;
std::atomic<const void*> blocks[kSlots];
std::atomic<int> outstanding{0};
std::atomic<bool> overflowed{false};

void HandedOut(const void* block)
{
    for (std::atomic<const void*>& slot : blocks) {
        const void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, block)) {
            outstanding.fetch_add(1);
            return;
        }
    }
    // The flag holds until the next Start, so Outstanding keeps answering 257 even if recorded
    // blocks are freed later.
    overflowed.store(true);
}

void Freed(const void* block)
{
    // Spares the scan of all 256 slots on the program's ordinary frees.
    if (outstanding.load(std::memory_order_relaxed) == 0) return;
    for (std::atomic<const void*>& slot : blocks) {
        const void* expected = block;
        if (slot.compare_exchange_strong(expected, nullptr)) {
            outstanding.fetch_sub(1);
            return;
        }
    }
}

std::string TextOf(const void* block)
{
    uint32_t length;
    std::memcpy(&length, block, sizeof length);
    const auto* units = reinterpret_cast<const wchar_t*>(static_cast<const uint32_t*>(block) + 1);
    std::string text;
    // The units follow the 32-bit length directly; at most 64 are shown.
    for (uint32_t i = 0; i < length && i < 64; ++i)
        text += units[i] < 0x80 ? static_cast<char>(units[i]) : '?';
    return text;
}

}  // namespace

void BStrWatch::Start()
{
    for (std::atomic<const void*>& slot : blocks) slot.store(nullptr);
    outstanding.store(0);
    overflowed.store(false);
    // Frees are observed before hand-outs, so that no block enters the table while its free would
    // go unseen; Stop undoes this in reverse.
    ObserveFrees(Freed);
    zusim_ObserveBStrs(HandedOut);
}

void BStrWatch::Stop()
{
    zusim_ObserveBStrs(nullptr);
    ObserveFrees(nullptr);
}

int BStrWatch::Outstanding()
{
    return overflowed.load() ? kSlots + 1 : outstanding.load();
}

std::string BStrWatch::Describe()
{
    std::string list;
    for (const std::atomic<const void*>& slot : blocks) {
        if (const void* block = slot.load())
            list += (list.empty() ? "\"" : ", \"") + TextOf(block) + "\"";
    }
    return overflowed.load() ? list + " and more" : list;
}

}  // namespace horlotest
