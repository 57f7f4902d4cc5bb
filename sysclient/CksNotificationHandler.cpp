#include "sysclient/CksNotificationHandler.h"

#include <string>
#include <vector>

#include "sysclient/FrameworkNotificationHandler.h"
#include "sysclient/HResultException.h"
#include "sysclient/StringList.h"

namespace sysclient {

int32_t CksNotificationHandler::Notify(void* context, int32_t eventKind,
                                       IksSysEnumStringList* names)
{
    if (context == nullptr) return zusys::kFalse;
    if (names == nullptr) return zusys::kPointer;
    try {
        std::vector<std::string> list = DrainStringList(*names);
        static_cast<FrameworkNotificationHandler*>(context)->OnNotification(eventKind, list);
        return zusys::kOk;
    } catch (const HResultException& e) {
        return e.record().code;
    } catch (...) {
        return zusys::kFail;
    }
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
