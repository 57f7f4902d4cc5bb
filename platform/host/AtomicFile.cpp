/*
 * Replaces a file through a temporary one whose lifetime is tied to a TemporaryFile object.
 * ReplaceFileContent creates it, writes and flushes it, renames it and then flushes the folder,
 * and this order is what keeps a partly written file from appearing under the real name. A failing
 * step before the folder flush throws with errno's reason, and the destructor then removes the
 * temporary.
 */
#include "platform/host/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/common/FileDescriptor.h"

namespace wbhost {
namespace {

[[noreturn]] void Fail(const std::string& step)
{
    throw std::system_error(errno, std::generic_category(), step);
}

// A new file beside path that is removed again unless it was renamed over
// path.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path)
        : path_(path + ".tmp-" + std::to_string(getpid())),
          fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))
    {
        // A throw here skips the destructor, so a file that already had this name, which O_EXCL
        // refuses to open, is not unlinked.
        if (!fd_.valid()) Fail("cannot create " + path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!renamed_) ::unlink(path_.c_str());
    }

    void Write(std::string_view content) const
    {
        while (!content.empty()) {
            const ssize_t written = ::write(fd_.get(), content.data(), content.size());
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) Fail("cannot write " + path_);
            // A write may take only part of the text: if 4 of 10 bytes went out, the next round
            // offers the other 6.
            content.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(fd_.get()) != 0) Fail("cannot flush " + path_);
    }

    void RenameOver(const std::string& path)
    {
        if (::rename(path_.c_str(), path.c_str()) != 0)
            Fail("cannot rename " + path_ + " to " + path);
        // Set only after success, so that a failed rename still leaves the destructor to remove
        // the temporary.
        renamed_ = true;
    }

private:
    std::string path_;
    zusim::FileDescriptor fd_;
    bool renamed_ = false;
};

// So that the rename survives a crash too; the file is in place whatever
// this answers.
void FlushFolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as a.json has an empty parent path, which stands for the current folder.
    const zusim::FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) static_cast<void>(::fsync(fd.get()));
}

}  // namespace

void ReplaceFileContent(const std::string& path, std::string_view content)
{
    TemporaryFile temporary(path);
    temporary.Write(content);
    temporary.RenameOver(path);
    FlushFolderOf(path);
}

}  // namespace wbhost
