/*
 * Keeps one path in a static buffer behind an atomic flag, so that a signal handler can unlink the
 * file without allocating or locking.
 */
#include "platform/host/record/AbortCleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace wbhost {
namespace {

char pathToRemove[PATH_MAX];
std::atomic<bool> armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

}  // namespace

void RemoveOnAbort(const std::string& path) noexcept
{
    // Disarmed before the copy, so that a signal during it finds nothing to unlink.
    armed.store(false);
    if (path.size() >= sizeof pathToRemove) return;
    std::memcpy(pathToRemove, path.c_str(), path.size() + 1);
    armed.store(true);
}

void KeepOnAbort() noexcept
{
    armed.store(false);
}

void RemoveFileOnAbort() noexcept
{
    if (armed.load()) static_cast<void>(::unlink(pathToRemove));
}

}  // namespace wbhost
