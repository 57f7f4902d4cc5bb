#include "platform/sysapi/FileWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

namespace zusim {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to merge the steps of one save, short against the 200 ms within
// which a change must be announced.
constexpr std::chrono::milliseconds kQuiet{20};
// However often the file is saved, a change is acted on this soon after it.
constexpr std::chrono::milliseconds kMaxWait{100};

// A deletion or a move away is an event too: its reload reports the file gone.
constexpr uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int MillisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

}  // namespace

FileWatcher::FileWatcher(const std::string& path, std::function<void()> onChange)
    : path_(path),
      onChange_(std::move(onChange)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!inotify_.valid() || !wake_.valid()) ThrowErrno("cannot set up a file watch");
    auto [directory, name] = SplitPath(path);
    const int descriptor = inotify_add_watch(inotify_.get(), directory.c_str(), kFileEvents);
    if (descriptor < 0) ThrowErrno("cannot watch " + directory);
    watches_.push_back(Watch{descriptor, std::move(directory), std::move(name)});
    WatchTarget();
    thread_ = std::thread(&FileWatcher::Run, this);
}

FileWatcher::~FileWatcher()
{
    const uint64_t one = 1;
    if (write(wake_.get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        std::fprintf(stderr, "zusysapi: cannot wake the file watcher: %s\n",
                     std::generic_category().message(errno).c_str());
    thread_.join();
}

void FileWatcher::Run() noexcept
{
    // Named so that tests can tell the library's threads from everyone else's.
    pthread_setname_np(pthread_self(), "zusim-watch");
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    bool pending = false;  // events not yet acted on, the first and the last at these times
    Clock::time_point first;
    Clock::time_point last;
    for (;;) {
        const auto due = [&] { return std::min(last + kQuiet, first + kMaxWait); };
        const int ready = poll(fds, 2, pending ? MillisecondsUntil(due()) : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            std::fprintf(stderr, "zusysapi: the file watcher stopped: %s\n",
                         std::generic_category().message(errno).c_str());
            return;
        }
        if (fds[1].revents != 0) return;
        bool watchGone = false;
        if (fds[0].revents != 0 && DrainEvents(watchGone)) {
            last = Clock::now();
            if (!pending) first = last;
            pending = true;
        }
        if (watchGone) {
            std::fprintf(stderr, "zusysapi: %s is no longer watched (the directory went away)\n",
                         watches_.front().directory.c_str());
            fds[0].fd = -1;  // poll ignores it from now on; the thread waits to be stopped
            pending = false;
            continue;
        }
        if (!pending || Clock::now() < due()) continue;
        pending = false;
        FollowTarget();
        onChange_();
    }
}

void FileWatcher::FollowTarget() noexcept
{
    try {
        WatchTarget();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zusysapi: cannot follow %s: out of memory\n", path_.c_str());
    }
}

void FileWatcher::WatchTarget()
{
    const std::unique_ptr<char, FreeDeleter> resolved(realpath(path_.c_str(), nullptr));
    if (!resolved) return;
    auto [directory, name] = SplitPath(resolved.get());
    if (watches_.size() > 1 && watches_.back().directory == directory &&
        watches_.back().name == name)
        return;
    const int descriptor = inotify_add_watch(inotify_.get(), directory.c_str(), kFileEvents);
    if (descriptor < 0) return;  // edits there go unseen; the path's own folder still is watched
    if (watches_.size() > 1) {
        const int previous = watches_.back().descriptor;
        watches_.pop_back();
        if (previous != descriptor && previous != watches_.front().descriptor)
            inotify_rm_watch(inotify_.get(), previous);
    }
    watches_.push_back(Watch{descriptor, std::move(directory), std::move(name)});
}

bool FileWatcher::DrainEvents(bool& watchGone) noexcept
{
    alignas(inotify_event) char buffer[4096];
    bool concernsFile = false;
    for (;;) {
        const ssize_t length = read(inotify_.get(), buffer, sizeof buffer);
        if (length <= 0) return concernsFile;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost: one of them may have been the file's.
            if ((event->mask & IN_Q_OVERFLOW) != 0) concernsFile = true;
            if ((event->mask & IN_IGNORED) != 0) {
                if (event->wd == watches_.front().descriptor)
                    watchGone = true;
                else if (watches_.size() > 1 && event->wd == watches_.back().descriptor)
                    watches_.pop_back();  // the target's folder went away
                continue;
            }
            if ((event->mask & kFileEvents) != 0 && event->len != 0 &&
                Concerns(event->wd, event->name))
                concernsFile = true;
        }
    }
}

bool FileWatcher::Concerns(int descriptor, const char* name) const noexcept
{
    return std::any_of(watches_.begin(), watches_.end(), [&](const Watch& watch) {
        return watch.descriptor == descriptor && watch.name == name;
    });
}

}  // namespace zusim
