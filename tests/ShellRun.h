#pragma once
// Runs a shell command for interop tests and keeps its exit status and standard output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace morvaine::test {

struct TRun {
  int Status = -1;  // exit status; -1 when the command could not start or did not exit normally
  std::string Out;
};

// What becomes of the command's standard error: dropped, or mixed into Out.
enum class TStderr { Drop, Merge };

inline TRun Shell(const std::string& command, TStderr stderrTo = TStderr::Drop) {
  TRun run;
  const char* redirect = stderrTo == TStderr::Merge ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = ::popen((command + redirect).c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.Out.append(buf, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

} // namespace morvaine::test
