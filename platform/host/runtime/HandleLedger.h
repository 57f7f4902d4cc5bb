// Owner of every handle block of the stand-in host, and the record of which
// function made and freed each of them.
//
// A handle is the address of a master pointer that points at the block. Freeing
// a handle frees the block and nulls the master pointer, but the master
// pointer itself stays until Clear, so that no later handle has the address of
// a freed one and a stale handle is always recognised. Not thread-safe: the
// runtime's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/runtime/HostControl.h"

namespace wbhost {

struct HandleBlock {
    void* master = nullptr;  // the handle is &master; it points at bytes
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    const char* madeBy = nullptr;  // null for host-owned blocks, which stay out of the history
    uint64_t serial = 0;
    // For strings made by the conversion: the well-formed UTF-8 it was given.
    std::optional<std::string> utf8Form;
};

class HandleLedger {
public:
    // A zero-filled block of size bytes. Throws std::bad_alloc.
    void** Make(std::size_t size, const char* madeBy);
    // A string block (count, then the bytes).
    void** MakeString(const std::string& bytes, const char* madeBy);
    // String blocks that belong to the host: never outstanding, never freed by a
    // plug-in, alive until Clear.
    void** MakeHostString(const std::string& bytes);
    void** MakeHostNegativeLengthString();  // count -1, no bytes

    // Null when handle is not live. Host-owned blocks are found as well.
    HandleBlock* Find(const void* handle);
    // The bytes of a live string block, unless its count is negative or overruns the block.
    std::optional<std::string_view> StringIn(const void* handle);
    // False (and one more bad free) for null, unknown, freed or host-owned handles.
    bool Free(const void* handle, const char* freedBy);

    WbhostLedgerCounts Counts() const;
    std::size_t CopyHistory(WbhostHandleRecord* out, std::size_t capacity) const;
    std::size_t CopyOutstanding(WbhostHandleRecord* out, std::size_t capacity) const;
    void Clear();

private:
    void** Insert(std::unique_ptr<HandleBlock> block, const char* madeBy);

    std::unordered_map<const void*, std::unique_ptr<HandleBlock>> live_;
    std::vector<std::unique_ptr<HandleBlock>> freedBlocks_;  // keeps freed handle addresses taken
    std::vector<WbhostHandleRecord> history_;                // index = serial - 1
    std::size_t freed_ = 0;
    std::size_t badFrees_ = 0;
};

}  // namespace wbhost
