/*
 * Turns the array a plug-in returned into a list of strings and frees it at the end. Names first
 * checks the array's header, then fetches the attributes of each counted slot and keeps the first
 * one that IsName accepts; whatever cannot be read ends in Malformed, which throws.
 */
#include "platform/host/wbhost/ResultArray.h"

#include <algorithm>
#include <string_view>

#include "platform/host/runtime/HostControl.h"
#include "platform/host/base/WbhostError.h"

namespace wbhost {
namespace {

[[noreturn]] void Malformed(const std::string& what)
{
    throw WbhostError(ExitCode::kUnexpectedResult, "malformed result array: " + what);
}

std::vector<WbhostAttr> Attributes(HostArrayHandle array, std::size_t slot)
{
    // The first call has no buffer and only learns the count; the second fills a vector of that
    // size.
    std::size_t count = 0;
    if (wbhost_ReadElement(array, slot, nullptr, 0, &count) != WBHOST_STATUS_OK) {
        Malformed("element " + std::to_string(slot) + " is not a host variant");
    }
    std::vector<WbhostAttr> attributes(count);
    wbhost_ReadElement(array, slot, attributes.data(), attributes.size(), &count);
    return attributes;
}

bool IsName(const WbhostAttr& attr)
{
    return attr.kind == WBHOST_ATTR_STRING && std::string_view(attr.name, attr.nameLength) == "n";
}

}  // namespace

ResultArray::~ResultArray()
{
    if (handle_ != nullptr) wbhost_FreeResultArray(handle_);
}

std::vector<std::string> ResultArray::Names() const
{
    WbhostResultInfo info{};
    if (wbhost_ReadResult(handle_, &info) != WBHOST_STATUS_OK)
        Malformed("not an array made by the host");
    // The sign is tested before the cast, which would turn -1 into a huge size. A count of 3 with
    // 2 slots is refused too.
    if (info.count < 0 || static_cast<std::size_t>(info.count) > info.slots) {
        Malformed("count " + std::to_string(info.count) + " for room of " +
                  std::to_string(info.slots));
    }
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(info.count); ++slot) {
        const std::vector<WbhostAttr> attributes = Attributes(handle_, slot);
        const auto name = std::find_if(attributes.begin(), attributes.end(), IsName);
        // An element without the attribute is skipped, so the list can be shorter than the count.
        if (name != attributes.end()) names.emplace_back(name->utf8, name->utf8Length);
    }
    return names;
}

}  // namespace wbhost
