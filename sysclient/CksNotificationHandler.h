// The notification sink that the framework handle registers with the system
// configuration library.
//
// The library calls Notify on its own threads, once per change notification,
// with the context given at registration (a FrameworkNotificationHandler).
// Notify drains the names, hands them to the context's OnNotification on the
// calling thread, and turns every exception into a status: nothing leaves it.
// Concurrent Notify calls do not interfere.
//
// The sink calls only the handlers it serves (Serve, once per registration
// that names one). Once Forget has taken back a handler's last serving, no
// Notify calls it again, whatever the library still does with the
// registration: a handler may be destroyed as soon as Forget returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sysclient/CZUComObject.h"
#include "sysclient/CZUComObjectRootEx.h"
#include "sysclient/ComRef.h"
#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/InterfaceMapEntry.h"
#include "sysapi/SysApi.h"

namespace sysclient {

class CksNotificationHandler : public IksSysNotificationHandler,
                               public virtual CZUComObjectRootEx<CZUComMultiThreadModelNoCS> {
public:
    // 1 for a null context and 0x80004003 for null names, without calling
    // anything; 0 without calling anything for a context the sink does not
    // serve; otherwise 0, the status of an HResultException thrown on the
    // way, or 0x80004005 for any other exception. The library reads these:
    // Fixed: docs/contract.md, "The system library's binary interface".
    int32_t Notify(void* context, int32_t eventKind, IksSysEnumStringList* names) override;

    // One more serving of handler. Throws std::bad_alloc, serving nothing new.
    void Serve(FrameworkNotificationHandler* handler);
    // Takes back one serving of handler, allocating nothing. After the last
    // one, waits for the Notify calls under way to return; Notify leaves
    // handler alone from then on. Never call it from inside Notify.
    void Forget(FrameworkNotificationHandler* handler) noexcept;

    // Answers IksSysNotificationHandler (and IUnknown) with the object itself.
    static const InterfaceMapEntry* GetEntries() noexcept;

private:
    class ServedCall;

    std::mutex mutex;
    std::condition_variable callsEnded;  // waited on with mutex held
    // Guarded by mutex: a handler once per serving.
    std::vector<FrameworkNotificationHandler*> served;
    // Guarded by mutex: Notify calls past the served check and not yet back.
    uint32_t callsUnderWay = 0;
};

// A new sink holding one reference, the caller's. Throws the out-of-memory
// status (an int32_t) when it cannot be allocated.
ComRef<CZUComObject<CksNotificationHandler>> CreateNotificationSink();

}  // namespace sysclient
