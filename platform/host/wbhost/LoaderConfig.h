// The dynamic linker's configuration format (/etc/ld.so.conf): one folder per
// line, "include PATTERN..." lines whose matching files are read in turn (a
// relative pattern is taken from the including file's folder), "#" comments,
// and "hwcap" lines, which name no folder. Uses glob(3), which is not
// thread-safe: one caller at a time.
#pragma once

#include <string>
#include <vector>

namespace wbhost {

// The folders a configuration file lists, its includes' in their place; none
// for a file that cannot be read. Includes nest at most 8 deep, so that a
// file that includes itself ends.
std::vector<std::string> LoaderConfigFolders(const std::string& file);

}  // namespace wbhost
