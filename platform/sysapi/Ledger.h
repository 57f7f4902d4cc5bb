// The live-object ledger: every object the library has handed out, with its
// reference count, and every notification sink it holds for a registration.
//
// The reference counts of the library's objects live here rather than in the
// objects, so that all count changes go through one lock and a test can list,
// at any moment, what is still alive and how many references it has. Any
// thread may call. The ledger is created before and destroyed after every
// other part of the library; at destruction it reports on stderr what is
// still live.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/sysapi/SimControl.h"

namespace zusim {

class Ledger {
public:
    static Ledger& Instance();
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // A new entry with one reference. Throws std::bad_alloc.
    void Enter(const void* object, ZusimKind kind);
    // Removes the entry whatever its count (a held sink given back).
    void Leave(const void* object) noexcept;
    // The new count. An object that is not in the ledger ends the process:
    // it was released for the last time already.
    uint32_t AddRef(const void* object) noexcept;
    // The new count; at 0 the entry is gone and the caller destroys the object.
    uint32_t Release(const void* object) noexcept;

    uint32_t Live(ZusimKind kind) const noexcept;
    bool IsLive(const void* object, ZusimKind kind) const noexcept;
    uint32_t Total() const noexcept;
    // "framework#1 refs=1, item#4 refs=2", oldest first, or "none".
    std::string Report() const;

    // block: the string's length word, where the receiver frees it.
    void CountBStr(const void* block) noexcept
    {
        bstrs_.fetch_add(1, std::memory_order_relaxed);
        if (ZusimBStrObserver observer = observer_.load()) observer(block);
    }
    void ObserveBStrs(ZusimBStrObserver observer) noexcept { observer_.store(observer); }
    uint64_t BStrs() const noexcept { return bstrs_.load(std::memory_order_relaxed); }
    void ResetBStrs() noexcept { bstrs_.store(0, std::memory_order_relaxed); }

private:
    Ledger() = default;

    struct Entry {
        ZusimKind kind;
        uint32_t refs;
        uint64_t serial;
    };

    mutable std::mutex mutex_;
    std::map<const void*, Entry> entries_;
    uint64_t nextSerial_ = 1;
    std::atomic<uint64_t> bstrs_{0};
    std::atomic<ZusimBStrObserver> observer_{nullptr};
};

const char* KindName(ZusimKind kind) noexcept;

}  // namespace zusim
