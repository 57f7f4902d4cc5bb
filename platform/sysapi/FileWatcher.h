// Watches one file for new content, through its directory, so that a file an
// editor replaces (written elsewhere and renamed over it) is seen as well as
// one written in place. A symlink is followed: the directory of the file it
// resolves to is watched as well, and moved when the link is re-pointed.
//
// The watch is in place when the constructor returns. onChange runs on the
// watcher's own thread once the file was written and closed, renamed onto,
// created, deleted or moved away, and then no further such event came for a
// short quiet period, or at the latest a bounded time after the first one
// (so that a burst of writes gives one call, and a stream of them one call
// per bound). The thread never opens or reads the file itself. Destruction
// stops and joins that thread; it must not run on it, and onChange must not
// throw.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/FileDescriptor.h"

namespace zusim {

class FileWatcher {
public:
    // Throws std::system_error when the directory cannot be watched or the
    // thread cannot be started.
    FileWatcher(const std::string& path, std::function<void()> onChange);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

private:
    // One watched name in one watched directory.
    struct Watch {
        int descriptor;
        std::string directory;
        std::string name;
    };

    void Run() noexcept;
    // Watches the directory of the file the path resolves to now; keeps the
    // last one while the path resolves to nothing. Throws std::bad_alloc.
    void WatchTarget();
    // WatchTarget, with a failure reported on stderr.
    void FollowTarget() noexcept;
    // Reads the pending events: whether one of them concerns the file, and
    // whether the watch of the path's own directory is gone.
    bool DrainEvents(bool& watchGone) noexcept;
    bool Concerns(int descriptor, const char* name) const noexcept;

    std::string path_;
    std::function<void()> onChange_;
    FileDescriptor inotify_;
    FileDescriptor wake_;
    std::vector<Watch> watches_;  // the path's own; then the target's, when it is elsewhere
    std::thread thread_;
};

}  // namespace zusim
