// A folder of its own for one test, under the temporary folder and removed
// with everything in it; and whole files read and written.
#pragma once

#include <filesystem>
#include <set>
#include <string>

class TestFolder {
public:
    // name and the process id name the folder; one left by an earlier run
    // is emptied.
    explicit TestFolder(const std::string& name);
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder();

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // The names of the folder's entries.
    std::set<std::string> Names() const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
