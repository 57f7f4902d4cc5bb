/*
 * Gives a test process its own folder, cleared of leftovers at the start and deleted at the end,
 * and moves whole files as raw bytes.
 */
#include "tests/platform/host/TestFolder.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TestFolder::TestFolder(const std::string& name)
    : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid())))
{
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TestFolder::~TestFolder()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::set<std::string> TestFolder::Names() const
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.insert(entry.path().filename().string());
    return names;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as empty text.
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
