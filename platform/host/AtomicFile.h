// Replacing a file so that readers see either its old content or the whole
// new one: the text goes to a temporary file beside it, is flushed to disk
// and renamed over it. On failure the temporary is removed and the file is
// as it was. Meant for one writer of a path at a time.
#pragma once

#include <string>
#include <string_view>

namespace wbhost {

// Throws std::system_error naming the step and the file that failed;
// std::bad_alloc.
void ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace wbhost
