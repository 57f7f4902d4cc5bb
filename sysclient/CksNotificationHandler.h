// The notification sink that the framework handle registers with the system
// configuration library.
//
// The library calls Notify on its own threads, once per change notification,
// with the context given at registration (a FrameworkNotificationHandler).
// Notify drains the names, hands them to the context's OnNotification on the
// calling thread, and turns every exception into a status: nothing leaves it.
// The sink has no state of its own, so concurrent Notify calls do not
// interfere.
#pragma once

#include "sysclient/CZUComObject.h"
#include "sysclient/CZUComObjectRootEx.h"
#include "sysclient/ComRef.h"
#include "sysclient/InterfaceMapEntry.h"
#include "sysclient/framework/SysApi.h"

namespace sysclient {

class CksNotificationHandler : public IksSysNotificationHandler,
                               public virtual CZUComObjectRootEx<CZUComMultiThreadModelNoCS> {
public:
    // 1 for a null context and 0x80004003 for null names, without calling
    // anything; otherwise 0, the status of an HResultException thrown on the
    // way, or 0x80004005 for any other exception.
    int32_t Notify(void* context, int32_t eventKind, IksSysEnumStringList* names) override;

    // Answers IksSysNotificationHandler (and IUnknown) with the object itself.
    static const InterfaceMapEntry* GetEntries() noexcept;
};

// A new sink holding one reference, the caller's. Throws the out-of-memory
// status (an int32_t) when it cannot be allocated.
ComRef<CZUComObject<CksNotificationHandler>> CreateNotificationSink();

}  // namespace sysclient
