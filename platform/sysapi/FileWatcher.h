// Watches one file for new content, through its directory, so that a file an
// editor replaces (written elsewhere and renamed over it) is seen as well as
// one written in place.
//
// The watch is in place when the constructor returns. onChange runs on the
// watcher's own thread, once a write that was closed, or a rename onto the
// file, has been followed by a short quiet period (so that a burst of writes
// gives one call). Destruction stops and joins that thread; it must not run on
// it, and onChange must not throw.
#pragma once

#include <functional>
#include <string>
#include <thread>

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
    void Run() noexcept;
    // Reads the pending events: whether one of them concerns the file, and
    // whether the directory watch is gone.
    bool DrainEvents(bool& watchGone) noexcept;

    std::string directory_;
    std::string name_;
    std::function<void()> onChange_;
    FileDescriptor inotify_;
    FileDescriptor wake_;
    std::thread thread_;
};

}  // namespace zusim
