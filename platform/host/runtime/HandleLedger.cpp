/*
 * Keeps live handle blocks in a map keyed by handle address and logs the ones that have a maker's
 * name. The Make functions build a block and pass it to Insert, where it goes live; Free moves it
 * to freedBlocks_ and marks its history record. A null madeBy means host-owned: Find sees such a
 * block, but the history and Free leave it out.
 */
#include "platform/host/runtime/HandleLedger.h"

#include <algorithm>
#include <cstring>

namespace wbhost {
namespace {

std::unique_ptr<HandleBlock> NewBlock(std::size_t size)
{
    auto block = std::make_unique<HandleBlock>();
    // make_unique value-initialises the array, which is what makes the block zero-filled.
    block->bytes = std::make_unique<unsigned char[]>(size);
    block->size = size;
    block->master = block->bytes.get();
    return block;
}

std::unique_ptr<HandleBlock> NewStringBlock(const std::string& bytes)
{
    // A 3-byte text takes 7 bytes: 4 for the count, 3 for the text.
    auto block = NewBlock(sizeof(int32_t) + bytes.size());
    const auto count = static_cast<int32_t>(bytes.size());
    std::memcpy(block->bytes.get(), &count, sizeof count);
    std::memcpy(block->bytes.get() + sizeof count, bytes.data(), bytes.size());
    return block;
}

// Room for one more element, growing geometrically, so that the push_back
// that follows cannot fail.
template <typename T>
void ReserveOneMore(std::vector<T>& items)
{
    // Capacity goes from 0 to 64, then 128, then 256.
    if (items.size() == items.capacity())
        items.reserve(std::max<std::size_t>(64, 2 * items.size()));
}

}  // namespace

void** HandleLedger::Insert(std::unique_ptr<HandleBlock> block, const char* madeBy)
{
    // master lives inside the heap-allocated HandleBlock, so moving the unique_ptr does not change
    // the handle.
    void** handle = &block->master;
    const std::size_t size = block->size;
    const bool recorded = madeBy != nullptr;
    // Grow the history before the block goes live, so that a failure changes nothing.
    if (recorded) ReserveOneMore(history_);
    block->madeBy = madeBy;
    block->serial = recorded ? history_.size() + 1 : 0;
    // This insertion can still throw, so it comes before the push_back, whose room is already
    // reserved.
    live_.emplace(handle, std::move(block));
    if (recorded) history_.push_back({history_.size() + 1, handle, size, madeBy, nullptr});
    return handle;
}

void** HandleLedger::Make(std::size_t size, const char* madeBy)
{
    return Insert(NewBlock(size), madeBy);
}

void** HandleLedger::MakeString(const std::string& bytes, const char* madeBy)
{
    return Insert(NewStringBlock(bytes), madeBy);
}

void** HandleLedger::MakeHostString(const std::string& bytes)
{
    return Insert(NewStringBlock(bytes), nullptr);
}

void** HandleLedger::MakeHostNegativeLengthString()
{
    auto block = NewBlock(sizeof(int32_t));
    const int32_t count = -1;
    std::memcpy(block->bytes.get(), &count, sizeof count);
    return Insert(std::move(block), nullptr);
}

HandleBlock* HandleLedger::Find(const void* handle)
{
    const auto it = live_.find(handle);
    return it == live_.end() ? nullptr : it->second.get();
}

std::optional<std::string_view> HandleLedger::StringIn(const void* handle)
{
    const HandleBlock* block = Find(handle);
    int32_t count = 0;
    if (block == nullptr || block->size < sizeof count) return std::nullopt;
    std::memcpy(&count, block->bytes.get(), sizeof count);
    // The size check above keeps the subtraction from wrapping. A 7-byte block accepts counts 0 to
    // 3.
    if (count < 0 || static_cast<std::size_t>(count) > block->size - sizeof count)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(block->bytes.get()) + sizeof count,
                            static_cast<std::size_t>(count));
}

bool HandleLedger::Free(const void* handle, const char* freedBy)
{
    const auto it = live_.find(handle);
    if (it == live_.end() || it->second->madeBy == nullptr) {
        ++badFrees_;
        return false;
    }
    // Reserving comes before any change, so that running out of memory leaves the handle live.
    ReserveOneMore(freedBlocks_);
    std::unique_ptr<HandleBlock> block = std::move(it->second);
    live_.erase(it);
    history_[block->serial - 1].freedBy = freedBy;
    // Only the contents are released; the HandleBlock stays allocated to keep its address taken.
    block->bytes.reset();
    block->utf8Form.reset();
    block->master = nullptr;
    freedBlocks_.push_back(std::move(block));
    ++freed_;
    return true;
}

WbhostLedgerCounts HandleLedger::Counts() const
{
    return {history_.size(), freed_, history_.size() - freed_, badFrees_};
}

std::size_t HandleLedger::CopyHistory(WbhostHandleRecord* out, std::size_t capacity) const
{
    std::copy_n(history_.begin(), std::min(capacity, history_.size()), out);
    return history_.size();
}

std::size_t HandleLedger::CopyOutstanding(WbhostHandleRecord* out, std::size_t capacity) const
{
    std::size_t total = 0;
    for (const WbhostHandleRecord& record : history_) {
        if (record.freedBy != nullptr) continue;
        if (total < capacity) out[total] = record;
        // Counts past capacity too, so a caller can learn the size it needs.
        ++total;
    }
    return total;
}

void HandleLedger::Clear()
{
    live_.clear();
    freedBlocks_.clear();
    history_.clear();
    freed_ = 0;
    badFrees_ = 0;
}

}  // namespace wbhost
