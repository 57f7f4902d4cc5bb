/*
 * Passes each library notification on to the handler named by its context, but only while that
 * handler is in the served list. Notify holds a ServedCall, which checks the list and raises
 * callsUnderWay in one locked step, and then runs the handler without the lock. Forget takes out
 * one serving and, if it was the handler's last, waits on callsEnded until the count is back at
 * zero.
 */
#include "sysclient/CksNotificationHandler.h"

#include <algorithm>
#include <string>

#include "sysclient/HResultException.h"
#include "sysclient/StringList.h"

namespace sysclient {

// One Notify's right to call its handler: granted while the handler is
// served, and counted until the call has returned.
class CksNotificationHandler::ServedCall {
public:
    ServedCall(CksNotificationHandler& sink, FrameworkNotificationHandler* handler)
        : sink_(sink)
    {
        std::lock_guard<std::mutex> lock(sink_.mutex);
        // The search and the count share one hold of the mutex. Forget therefore either removes
        // the handler before this search or finds this call already counted.
        granted_ =
            std::find(sink_.served.begin(), sink_.served.end(), handler) != sink_.served.end();
        if (granted_) ++sink_.callsUnderWay;
    }
    ~ServedCall()
    {
        if (!granted_) return;
        std::lock_guard<std::mutex> lock(sink_.mutex);
        if (--sink_.callsUnderWay == 0) sink_.callsEnded.notify_all();
    }
    ServedCall(const ServedCall&) = delete;
    ServedCall& operator=(const ServedCall&) = delete;

    bool granted() const noexcept { return granted_; }

private:
    CksNotificationHandler& sink_;
    bool granted_;
};

int32_t CksNotificationHandler::Notify(void* context, int32_t eventKind,
                                       IksSysEnumStringList* names)
{
    if (context == nullptr) return zusys::kFalse;
    if (names == nullptr) return zusys::kPointer;
    FrameworkNotificationHandler* const handler =
        static_cast<FrameworkNotificationHandler*>(context);
    try {
        // Lives until the try block is left, so the call stays counted while OnNotification runs
        // and is counted off even when it throws.
        const ServedCall call(*this, handler);
        // A handler forgotten at its teardown may be gone already.
        if (!call.granted()) return zusys::kOk;
        std::vector<std::string> list = DrainStringList(*names);
        handler->OnNotification(eventKind, list);
        return zusys::kOk;
    } catch (const HResultException& e) {
        return e.record().code;
    } catch (...) {
        return zusys::kFail;
    }
}

void CksNotificationHandler::Serve(FrameworkNotificationHandler* handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    served.push_back(handler);
}

void CksNotificationHandler::Forget(FrameworkNotificationHandler* handler) noexcept
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto serving = std::find(served.begin(), served.end(), handler);
    if (serving == served.end()) return;
    served.erase(serving);
    // A handler served twice is still in the list after the first Forget, which returns without
    // waiting; only the second one waits.
    if (std::find(served.begin(), served.end(), handler) != served.end()) return;
    // The count covers the calls of all handlers, so this also waits for calls to others. Waiting
    // releases the mutex, which ~ServedCall needs to count down.
    callsEnded.wait(lock, [this] { return callsUnderWay == 0; });
}

// The interface is the primary base, so its table pointer sits at offset 0.
const InterfaceMapEntry* CksNotificationHandler::GetEntries() noexcept
{
    static const InterfaceMapEntry entries[] = {
        {&IID_IksSysNotificationHandler, 0, kInterfaceMapPlain},
        {nullptr, 0, kInterfaceMapEnd},
    };
    return entries;
}

ComRef<CZUComObject<CksNotificationHandler>> CreateNotificationSink()
{
    return CZUComObject<CksNotificationHandler>::CreateInstance();
}

}  // namespace sysclient
