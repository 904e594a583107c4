#pragma once
// Converts files with LibreOffice headless, for interop tests. Each start of LibreOffice costs
// seconds of CPU time, most of it spent setting up its profile, so a test converts all the files it
// needs in as few runs as it can: one run per output folder, rather than one per file.
#include <filesystem>
#include <string>
#include <vector>

#include "ShellRun.h"

namespace morvaine::test {

inline bool HaveLibreOffice() { return Shell("command -v soffice").Status == 0; }

// Converts FILES with one LibreOffice run to FORMAT (the --convert-to argument: "csv", "xlsx", or a
// filter with its options) into OUT_DIR, named after each file with the new extension (so the
// files must have distinct names). The profile lies in PROFILE_DIR, a temporary folder of the
// test's own, so that tests running at the same time never share one; a test's later runs reuse it
// and start faster. Returns LibreOffice's exit status and output (standard error merged).
inline TRun ConvertWithLibreOffice(const std::vector<std::filesystem::path>& files, const std::string& format,
                                   const std::filesystem::path& outDir, const std::filesystem::path& profileDir) {
  const auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = "soffice -env:UserInstallation=file://" + quote(profileDir.string()) +
                        " --headless --convert-to " + quote(format) + " --outdir " + quote(outDir.string());
  for (const std::filesystem::path& file : files) command += " " + quote(file.string());
  return Shell(command, TStderr::Merge);
}

} // namespace morvaine::test
