#pragma once
// A private temporary folder for one test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace morvaine::test {

struct TTempDir {
  std::filesystem::path Path;
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvaine-XXXXXX").string();
    Path = ::mkdtemp(tmpl.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  std::u16string U16(const std::string& name = "") const { return (name.empty() ? Path : Path / name).u16string(); }
  // Writes a file below the folder (creating its folders) and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path p = Path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace morvaine::test
