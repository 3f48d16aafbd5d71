#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace findlark::testsupport {

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return FPath; }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// Writes a whole file (creating its folders); raises on failure.
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Reads a whole file; raises on failure.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace findlark::testsupport
