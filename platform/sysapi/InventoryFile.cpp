/*
 * Reads a file in chunks after checking its type and size on the open descriptor, so the checks
 * and the reads concern the same file even if the path is replaced meanwhile. On a false return
 * text may hold part of the content, or what the caller had in it before.
 */
#include "platform/sysapi/InventoryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/common/FileDescriptor.h"

namespace zusim {

namespace {

std::string ErrnoText()
{
    return std::generic_category().message(errno);
}

std::string TooLarge()
{
    return "larger than " + std::to_string(kMaxInventoryBytes >> 20) + " MiB";
}

}  // namespace

bool ReadInventoryFile(const std::string& path, std::string& text, std::string& problem)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // When open failed, fstat is skipped, so errno still tells why open did.
    if (!file.valid() || fstat(file.get(), &status) != 0) {
        problem = ErrnoText();
        return false;
    }
    // A directory opens read-only without error, so it needs its own test.
    if (S_ISDIR(status.st_mode)) {
        problem = std::generic_category().message(EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > kMaxInventoryBytes) {
        problem = TooLarge();
        return false;
    }
    text.clear();
    text.reserve(size);
    char buffer[65536];
    for (;;) {
        const ssize_t length = read(file.get(), buffer, sizeof buffer);
        if (length == 0) return true;
        if (length < 0 && errno == EINTR) continue;
        if (length < 0) {
            problem = ErrnoText();
            return false;
        }
        // The file may grow while it is read.
        if (text.size() + static_cast<std::size_t>(length) > kMaxInventoryBytes) {
            // Exactly kMaxInventoryBytes bytes still pass; anything beyond is refused before it is
            // appended.
            problem = TooLarge();
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(length));
    }
}

}  // namespace zusim
