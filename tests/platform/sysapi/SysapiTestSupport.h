// Helpers for driving the stand-in system configuration library through its
// binary interface (SysApi.h) and its control interface (SimControl.h) only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sysapi/SimControl.h"
#include "Eventually.h"
#include "sysapi/SysApi.h"

namespace sysapitest {

constexpr std::chrono::seconds kFailsafe{10};
constexpr uint32_t kFailsafeMs = 10000;
constexpr const wchar_t* kLocal = L"horlo://localhost/system";

// Owner of one interface reference.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted)
        : ptr_(adopted)
    {
    }
    Ref(Ref&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr))
    {
    }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    T** receive()
    {
        reset();
        return &ptr_;
    }
    void** receiveVoid() { return reinterpret_cast<void**>(receive()); }
    void reset()
    {
        if (T* ptr = std::exchange(ptr_, nullptr)) ptr->Release();
    }

private:
    T* ptr_ = nullptr;
};

// Owner of one CzuBStr, freed as a receiver frees it.
class BStr {
public:
    BStr() = default;
    BStr(const BStr&) = delete;
    BStr& operator=(const BStr&) = delete;
    ~BStr() { reset(); }

    CzuBStr* receive()
    {
        reset();
        return &text_;
    }
    CzuBStr get() const { return text_; }
    uint32_t LengthWord() const
    {
        return text_ == nullptr ? 0 : reinterpret_cast<const uint32_t*>(text_)[-1];
    }
    std::wstring Text() const { return text_ == nullptr ? L"" : std::wstring(text_, LengthWord()); }
    void reset()
    {
        if (text_ != nullptr) std::free(reinterpret_cast<uint32_t*>(text_) - 1);
        text_ = nullptr;
    }

private:
    CzuBStr text_ = nullptr;
};

inline Ref<IksSysFramework> OpenFramework()
{
    Ref<IksSysFramework> framework;
    EXPECT_EQ(zusysInstantiateFramework2(1, 1, framework.receive()), zusys::kOk);
    return framework;
}

// Every item of a search, as the enumerator hands them out.
inline std::vector<Ref<IUnknown>> Search(IksSysFramework* framework, const wchar_t* target)
{
    std::vector<Ref<IUnknown>> items;
    Ref<IksSysEnumItem> enumerator;
    EXPECT_EQ(framework->FindHardware(target, enumerator.receive()), zusys::kOk);
    if (!enumerator) return items;
    for (;;) {
        Ref<IUnknown> item;
        uint32_t fetched = 0;
        if (enumerator->Next(1, item.receive(), &fetched) != zusys::kOk) break;
        items.push_back(std::move(item));
    }
    return items;
}

inline Ref<IksSysPropertyBag> BagOf(IUnknown* item)
{
    Ref<IksSysPropertyBag> bag;
    item->QueryInterface(&IID_IksSysPropertyBag, bag.receiveVoid());
    return bag;
}

inline std::wstring TextOf(IksSysPropertyBag* bag, uint32_t id)
{
    BStr text;
    return bag->GetText(id, text.receive()) == zusys::kOk ? text.Text() : L"<unread>";
}

// The bags of the items of target that carry one, in order.
inline std::vector<Ref<IksSysPropertyBag>> SearchBags(IksSysFramework* framework,
                                                      const wchar_t* target)
{
    std::vector<Ref<IksSysPropertyBag>> bags;
    for (auto& item : Search(framework, target))
        if (auto bag = BagOf(item.get())) bags.push_back(std::move(bag));
    return bags;
}

inline uint32_t RefCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

inline ZusimCounters Counters()
{
    ZusimCounters counters{};
    zusim_GetCounters(&counters);
    return counters;
}

inline std::string LedgerReport()
{
    char report[1024];
    zusim_LedgerReport(report, sizeof report);
    return report;
}

// Polls until condition holds; false after the failsafe timeout.
inline bool Eventually(const std::function<bool()>& condition)
{
    return horlotest::Eventually(condition, kFailsafe);
}

// A notification sink as a plug-in would make one: it counts its own
// references (the test holds the first), drains the names it is given, and
// records each Notify. Notify can be held inside the call until released.
class TestSink final : public IksSysNotificationHandler {
public:
    struct Notification {
        std::thread::id thread;
        void* context;
        int32_t eventKind;
        std::vector<std::wstring> names;
        int32_t endStatus;  // of the Next that ended the names
    };

    ~TestSink() { EXPECT_EQ(refs_.load(), 1u) << "a reference to the sink was not given back"; }

    int32_t QueryInterface(const ZuIid* iid, void** out) override
    {
        *out = nullptr;
        if (*iid != IID_IUnknown && *iid != IID_IksSysNotificationHandler)
            return zusys::kNoInterface;
        AddRef();
        *out = this;
        return zusys::kOk;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }

    int32_t Notify(void* context, int32_t eventKind, IksSysEnumStringList* names) override
    {
        Notification notification{std::this_thread::get_id(), context, eventKind, {}, 0};
        notification.endStatus = Drain(names, notification.names);
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        if (onNotify_) {
            lock.unlock();
            onNotify_();
            lock.lock();
        }
        notifications_.push_back(std::move(notification));
        changed_.notify_all();
        return status_;
    }

    uint32_t Refs() const { return refs_.load(); }
    void AnswerWith(int32_t status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
    }
    // Runs inside Notify, after the hold, on the delivery thread.
    void OnNotify(std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onNotify_ = std::move(action);
    }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    void Let()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    bool WaitEntered(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFailsafe, [&] { return entered_ >= count; });
    }
    bool WaitNotifications(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFailsafe, [&] { return notifications_.size() >= count; });
    }
    std::vector<Notification> Notifications() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifications_;
    }

private:
    static int32_t Drain(IksSysEnumStringList* names, std::vector<std::wstring>& drained)
    {
        for (;;) {
            BStr text;
            uint32_t fetched = 0;
            const int32_t status = names->Next(1, text.receive(), &fetched);
            if (status != zusys::kOk) return status;
            drained.push_back(text.Text());
        }
    }

    std::atomic<uint32_t> refs_{1};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    size_t entered_ = 0;
    int32_t status_ = zusys::kOk;
    std::function<void()> onNotify_;
    std::vector<Notification> notifications_;
};

// Each test starts from a freshly reset library with the built-in inventory
// and must leave no object of the library alive.
class SysapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only zusim_Reset, on this thread, reads the variable.
        unsetenv("ZUSYSAPI_SIM_INVENTORY");  // NOLINT(concurrency-mt-unsafe)
        zusim_Reset();
    }
    void TearDown() override
    {
        zusim_Reset();
        EXPECT_EQ(zusim_LiveTotal(), 0u) << LedgerReport();
    }
};

}  // namespace sysapitest
