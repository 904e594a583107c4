/*
 * Checks path splitting on plain strings, then file existence against real entries in a temporary
 * folder. The splitting cases touch no disk, so their paths need not exist.
 */
#include "runtime/FileName.h"
#include "runtime/Unicode.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace morvaine::runtime;

// Only a dot after the last slash starts an extension, and of several the last one counts:
// stmt.2024.ofx gives .ofx, while /my.dir/noext gives none. The folder loses its trailing slash
// except at the root, where / stays /.
TEST(FileName, SplitsAPathIntoItsParts) {
  struct Case {
    const char16_t* path;
    const char16_t* filePath;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
    const char16_t* changed; // extension changed to ".CSV"
  };
  const Case cases[] = {
      {u"/Users/a/bank.qfx", u"/Users/a/", u"/Users/a", u"bank.qfx", u".qfx", u"/Users/a/bank.CSV"},
      {u"/bank.qif", u"/", u"/", u"bank.qif", u".qif", u"/bank.CSV"},
      {u"stmt.2024.ofx", u"", u"", u"stmt.2024.ofx", u".ofx", u"stmt.2024.CSV"},
      {u"/my.dir/noext", u"/my.dir/", u"/my.dir", u"noext", u"", u"/my.dir/noext.CSV"},
      {u"/a/", u"/a/", u"/a", u"", u"", u"/a/.CSV"},
      {u"", u"", u"", u"", u"", u".CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath);
    EXPECT_EQ(ExtractFileDir(c.path), c.dir);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ChangeFileExt(c.path, u".CSV"), c.changed);
  }
}

TEST(FileName, FileExistsForFilesAndLinksToThemButNotFolders) {
  morvaine::test::TTempDir dir;
  dir.Write("f.txt", "x");
  std::filesystem::create_directory(dir.Path / "d");
  std::filesystem::create_symlink(dir.Path / "f.txt", dir.Path / "link");
  // Nothing named gone is created, so the link itself exists but following it finds no file.
  std::filesystem::create_symlink(dir.Path / "gone", dir.Path / "dangling");
  EXPECT_TRUE(FileExists(dir.U16("f.txt")));
  EXPECT_TRUE(FileExists(dir.U16("link")));
  EXPECT_FALSE(FileExists(dir.U16("d")));
  EXPECT_FALSE(FileExists(dir.U16("dangling")));
  EXPECT_FALSE(FileExists(dir.U16("missing")));
}
