// Reading an inventory file, bounded: a regular file only (a FIFO, device or
// socket is refused without waiting for it), opened so that no open blocks,
// and at most kMaxInventoryBytes, refused before anything is read. A symlink is
// followed. Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace zusim {

constexpr std::size_t kMaxInventoryBytes = std::size_t{64} << 20;  // 64 MiB

// The whole file into text, or false with why not ("not a regular file",
// "No such file or directory", ...). Throws std::bad_alloc.
bool ReadInventoryFile(const std::string& path, std::string& text, std::string& problem);

}  // namespace zusim
