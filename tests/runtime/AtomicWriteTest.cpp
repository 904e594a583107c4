#include "runtime/TextFile.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace morvaine::runtime;

namespace {
std::atomic<int> umaskCalls{0};
mode_t SetUmaskQuietly(mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); }
mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
} // namespace

// Every umask call of this program is counted: the umask is process-wide, so a write that sets it,
// even for a moment, changes the mode of files other threads create meanwhile.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umaskCalls;
  return SetUmaskQuietly(mask);
}

TEST(AtomicWrite, LeavesTheUmaskAloneAndKeepsTheModeOfAReplacedFile) {
  morvaine::test::TTempDir dir;
  const mode_t saved = SetUmaskQuietly(027);
  const int before = umaskCalls;

  // A new file: 0666 less the umask, applied by the kernel.
  const auto fresh = dir.Path / "new.csv";
  WriteFileAtomically(fresh.string(), "a");
  EXPECT_EQ(ModeOf(fresh), 0640u);

  // A replaced file keeps its own mode, whatever the umask.
  for (mode_t mode : {0600u, 0664u, 0700u}) {
    const auto kept = dir.Path / "kept.csv";
    dir.Write("kept.csv", "old");
    ASSERT_EQ(::chmod(kept.c_str(), mode), 0);
    WriteFileAtomically(kept.string(), "new");
    EXPECT_EQ(ModeOf(kept), mode);
    EXPECT_EQ(ReadFileBytes(kept.string()), "new");
  }
  EXPECT_EQ(umaskCalls - before, 0);
  SetUmaskQuietly(saved);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 2); // no temporary left
}
