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

// The streamed form: bytes past its buffer, a patch written after seeking back and read again, and
// a gap skipped at the end all land in the file on Commit; a stream dropped without Commit leaves
// the old file as it was and no temporary file behind.
TEST(AtomicWrite, StreamReplacesTheFileOnlyOnCommit) {
  morvaine::test::TTempDir dir;
  const auto target = dir.Path / "book.xls";
  dir.Write("book.xls", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);

  std::string expected(700'000, '\0');
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 26);
  {
    TAtomicFileStream dropped(target.string());
    dropped.Write(expected.data(), static_cast<int32_t>(expected.size()));
  }
  EXPECT_EQ(ReadFileBytes(target.string()), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);

  TAtomicFileStream out(target.string());
  for (size_t at = 0; at < expected.size(); at += 7)
    out.Write(expected.data() + at, static_cast<int32_t>(std::min<size_t>(7, expected.size() - at)));
  out.Write(expected.data(), 300'000); // one write larger than the buffer
  expected += expected.substr(0, 300'000);
  out.SetPosition(10);
  out.Write("PATCH", 5);
  expected.replace(10, 5, "PATCH");
  char back[8] = {};
  out.SetPosition(8);
  ASSERT_EQ(out.Read(back, 8), 8);
  EXPECT_EQ(std::string(back, 8), expected.substr(8, 8));
  out.Seek(0, TSeekOrigin::End);
  EXPECT_EQ(out.Position(), static_cast<int64_t>(expected.size()));
  out.SetPosition(static_cast<int64_t>(expected.size()) + 3);
  out.Write("z", 1);
  expected += std::string(3, '\0') + "z";
  EXPECT_EQ(out.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(ReadFileBytes(target.string()), "old");
  out.Commit();
  EXPECT_EQ(ReadFileBytes(target.string()), expected);
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);

  // A folder that does not exist fails at the first byte that leaves the buffer, naming the file.
  TAtomicFileStream missing((dir.Path / "none" / "x.xls").string());
  missing.Write(expected.data(), 10);
  EXPECT_THROW(missing.Commit(), EFileError);
}
