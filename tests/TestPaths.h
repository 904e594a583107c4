#pragma once
// Folders the tests read from: the sample corpus, the small fixtures, the test tools and the
// source tree. New test code reaches them only through these functions.
//
// They are looked up when the program runs, never compiled in, so that a build in another folder
// (a clone) compiles to the same objects and shares the compiler cache. Each setting comes from
// its environment variable (ctest sets them for every test), else from the CMake cache of the
// build folder the program lies in, so a test program started by hand finds them too.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace morvaine::test {

// The build folder this program belongs to: the nearest folder above it holding CMakeCache.txt;
// empty when there is none.
inline std::string BuildDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    for (std::filesystem::path d = self.parent_path(); !d.empty(); d = d.parent_path()) {
      if (std::filesystem::exists(d / "CMakeCache.txt", ec)) return d.string();
      if (d == d.root_path()) break;
    }
    return std::string();
  }();
  return dir;
}

// The value of the entry NAME ("NAME:TYPE=value") in the build folder's CMake cache, or "".
inline std::string CMakeCacheValue(std::string_view name) {
  if (BuildDir().empty()) return {};
  std::ifstream in(BuildDir() + "/CMakeCache.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':') continue;
    const size_t eq = line.find('=', name.size());
    if (eq != std::string::npos) return line.substr(eq + 1);
  }
  return {};
}

// The environment variable NAME when set and not empty, else the build's cache entry NAME.
inline std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value && *value) return value;
  return CMakeCacheValue(name);
}

inline std::string SourceDir() {
  static const std::string dir = [] {
    const std::string set = Setting("MORVAINE_SOURCE_DIR");
    return set.empty() ? CMakeCacheValue("CMAKE_HOME_DIRECTORY") : set;
  }();
  return dir;
}

// The public sample files: shared/corpus beside the source tree unless configured otherwise.
inline std::string CorpusDir() {
  static const std::string dir = [] {
    const std::string set = Setting("MORVAINE_CORPUS_DIR");
    return set.empty() ? SourceDir() + "/../shared/corpus" : set;
  }();
  return dir;
}

inline std::string TestDataDir() { return SourceDir() + "/tests/data"; }

inline std::string ToolsDir() {
  static const std::string dir = [] {
    const std::string set = Setting("MORVAINE_TOOLS_DIR");
    return set.empty() ? BuildDir() + "/tools" : set;
  }();
  return dir;
}

// Whether a missing requirement (tool, package, sample folder) and a skipped test fail the run:
// MORVAINE_REQUIRE_INTEROP set to a true value (1, ON, TRUE, YES) in the environment or the build.
inline bool RequireInterop() {
  static const bool required = [] {
    std::string v = Setting("MORVAINE_REQUIRE_INTEROP");
    for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return v == "1" || v == "ON" || v == "TRUE" || v == "YES" || v == "Y";
  }();
  return required;
}

} // namespace morvaine::test
