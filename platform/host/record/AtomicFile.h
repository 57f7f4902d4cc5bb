// Replacing a regular file so that readers see either its old content or the
// whole new one.
//
// The destination is the path given, or where its symbolic links lead (to
// their final target, which need not exist yet). Anything there but a
// regular file (a device, a FIFO, a socket, a folder) is refused from its
// lstat alone, before anything is opened, so that it is never written,
// replaced or waited on. The text goes to a temporary file in the
// destination's folder, with a short name of its own (".wbhost-" and six
// characters), so that any name the destination may have fits. It takes the
// mode of the file it replaces and its owner and group where the process may
// set them; a new file gets mode 0600 (less what the umask takes away). It is
// flushed to disk and renamed over the destination: the file is a new one,
// so other hard links to the old one keep the old content.
//
// One thread uses an AtomicFile; one writer of a destination at a time.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/FileDescriptor.h"

namespace wbhost {

// Why a file cannot be replaced. The reason does not name the path given (the
// caller does) nor the temporary file.
class AtomicFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The destination is not a regular file.
class NotRegularFileError : public AtomicFileError {
public:
    using AtomicFileError::AtomicFileError;
};

class AtomicFile {
public:
    // Finds the destination and makes the temporary file. Throws
    // NotRegularFileError, AtomicFileError; std::bad_alloc.
    explicit AtomicFile(const std::string& path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~AtomicFile();

    // Writes content into the temporary file and flushes it. Throws
    // AtomicFileError.
    void Write(std::string_view content) const;
    // Renames the temporary file over the destination, unless something other
    // than a regular file took its place meanwhile (NotRegularFileError).
    // Throws AtomicFileError.
    void Commit();

private:
    void Discard() const noexcept;

    std::string destination_;
    std::string temporary_;
    zusim::FileDescriptor fd_;
    bool committed_ = false;
};

// Writes all of content to fd, across short writes and EINTR. Throws
// AtomicFileError with the reason.
void WriteAll(int fd, std::string_view content);

}  // namespace wbhost
