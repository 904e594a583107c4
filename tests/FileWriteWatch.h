#pragma once
// Counts how often one file is written: each time it is written and closed in place, or another
// file is renamed onto it (an atomic replace).
#include <filesystem>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace morvaine::test {

class TFileWriteWatch {
public:
  explicit TFileWriteWatch(const std::filesystem::path& file)
      : FName(file.filename().string()), FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (FFd >= 0) ::inotify_add_watch(FFd, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~TFileWriteWatch() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileWriteWatch(const TFileWriteWatch&) = delete;
  TFileWriteWatch& operator=(const TFileWriteWatch&) = delete;

  bool Ok() const { return FFd >= 0; }

  // The writes seen since the last call.
  int Writes() {
    int n = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t len; (len = ::read(FFd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && FName == e->name) ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  }

private:
  std::string FName;
  int FFd;
};

} // namespace morvaine::test
