#include "platform/sysapi/FileWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <tuple>
#include <utility>

namespace zusim {

namespace {

// Long enough to merge the steps of one save, short against the 200 ms within
// which a change must be announced.
constexpr int kQuietMs = 20;

constexpr uint32_t kContentEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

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

}  // namespace

FileWatcher::FileWatcher(const std::string& path, std::function<void()> onChange)
    : onChange_(std::move(onChange)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    std::tie(directory_, name_) = SplitPath(path);
    if (!inotify_.valid() || !wake_.valid()) ThrowErrno("cannot set up a file watch");
    if (inotify_add_watch(inotify_.get(), directory_.c_str(), kContentEvents) < 0)
        ThrowErrno("cannot watch " + directory_);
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
    bool pending = false;
    for (;;) {
        const int ready = poll(fds, 2, pending ? kQuietMs : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            std::fprintf(stderr, "zusysapi: the file watcher stopped: %s\n",
                         std::generic_category().message(errno).c_str());
            return;
        }
        if (fds[1].revents != 0) return;
        if (ready == 0) {
            pending = false;
            onChange_();
            continue;
        }
        bool watchGone = false;
        pending = DrainEvents(watchGone) || pending;
        if (!watchGone) continue;
        std::fprintf(stderr, "zusysapi: %s is no longer watched (the directory went away)\n",
                     directory_.c_str());
        fds[0].fd = -1;  // poll ignores it from now on; the thread waits to be stopped
        pending = false;
    }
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
            if ((event->mask & IN_IGNORED) != 0) watchGone = true;
            if ((event->mask & kContentEvents) != 0 && event->len != 0 && name_ == event->name)
                concernsFile = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace zusim
