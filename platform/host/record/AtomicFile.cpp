#include "platform/host/record/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/host/record/AbortCleanup.h"
#include "platform/common/FileDescriptor.h"

namespace wbhost {
namespace {

// As many as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void Fail(const std::string& what, int error = errno)
{
    throw AtomicFileError(what + " (" + Reason(error) + ")");
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "no regular file";
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

// Where the link at path points, relative targets taken from its folder.
std::string LinkTarget(const std::string& path, std::size_t size)
{
    std::vector<char> target(size + 2);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) Fail("cannot read the link " + path);
    // Grown since the lstat: read it again at its new size.
    if (static_cast<std::size_t>(length) == target.size()) return LinkTarget(path, size * 2 + 64);
    std::string text(target.data(), static_cast<std::size_t>(length));
    if (text.empty() || text.front() == '/' || path.find('/') == std::string::npos) return text;
    return Joined(FolderOf(path), text);
}

struct Destination {
    std::string path;
    std::optional<struct stat> status;  // none: a new file
};

// A link whose text names no file although it leads somewhere, as the
// process's own /proc/self/fd/N links to pipes and sockets do ("pipe:[N]"):
// what it leads to, by stat alone, is refused when it is no regular file.
void RefuseWhatItLeadsTo(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw NotRegularFileError(std::string("it leads to ") + KindOf(status.st_mode) +
                                  ", not a regular file");
}

Destination FindDestination(const std::string& path)
{
    Destination found{path, std::nullopt};
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(found.path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                if (found.path != path) RefuseWhatItLeadsTo(path);
                return found;
            }
            Fail(found.path == path ? "cannot look at it" : "cannot look at " + found.path);
        }
        if (S_ISREG(status.st_mode)) {
            found.status = status;
            return found;
        }
        if (!S_ISLNK(status.st_mode)) {
            const std::string kind = KindOf(status.st_mode);
            throw NotRegularFileError(
                (found.path == path ? "it is " + kind : "it leads to " + found.path + ", " + kind) +
                ", not a regular file");
        }
        if (links == kMaxLinks) Fail("its symbolic links lead on and on", ELOOP);
        found.path = LinkTarget(found.path, static_cast<std::size_t>(status.st_size));
    }
}

zusim::FileDescriptor CreateTemporary(const std::string& folder, std::string& name)
{
    name = Joined(folder, ".wbhost-XXXXXX");
    zusim::FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        Fail("cannot create a file in " +
             (folder == "." ? std::string("the current folder") : folder));
    return fd;
}

// The owner first: a change of owner clears the set-user-ID and set-group-ID
// bits that the mode then restores.
void TakeOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) Fail("cannot give the new file the owner of the old one");
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            Fail("cannot give the new file the group of the old one");
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        Fail("cannot give the new file the mode of the old one");
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path)
{
    const Destination destination = FindDestination(path);
    destination_ = destination.path;
    fd_ = CreateTemporary(FolderOf(destination_), temporary_);
    RemoveOnAbort(temporary_);
    try {
        if (destination.status) TakeOwnerAndMode(fd_.get(), *destination.status);
    } catch (...) {
        Discard();
        throw;
    }
}

AtomicFile::~AtomicFile()
{
    if (!committed_) Discard();
}

// Removed before the signal handler forgets it, so that a signal in between
// leaves no file behind.
void AtomicFile::Discard() const noexcept
{
    ::unlink(temporary_.c_str());
    KeepOnAbort();
}

void AtomicFile::Write(std::string_view content) const
{
    WriteAll(fd_.get(), content);
    if (::fsync(fd_.get()) != 0) Fail("cannot flush it to disk");
}

void AtomicFile::Commit()
{
    // What appeared there meanwhile is not replaced either.
    struct stat status {};
    if (::lstat(destination_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw NotRegularFileError(destination_ + " became " + KindOf(status.st_mode) +
                                  " during the recording");
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) Fail("cannot put it in place");
    committed_ = true;
    KeepOnAbort();
    // So that the rename survives a crash too; the file is in place whatever
    // this answers.
    const zusim::FileDescriptor folder(
        ::open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) static_cast<void>(::fsync(folder.get()));
}

void WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) Fail("cannot write");
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace wbhost
