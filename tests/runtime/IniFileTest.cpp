/*
 * Covers reading an INI file into memory, changing it there and writing it back with UpdateFile.
 * The round trip is proved with a second object opened on the same path, so its values come from
 * the disk and not from the first object's memory.
 */
#include "runtime/IniFile.h"
#include "runtime/TextFile.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace morvaine::runtime;
namespace fs = std::filesystem;

TEST(IniFile, ReadsSectionsAndKeysWithoutCaseAndRoundTripsAwkwardValues) {
  morvaine::test::TTempDir dir;
  const std::string path = (dir.Path / "a.ini").string();
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << "; comment\n[Main]\nKey = plain value \n\n[other]\nx=1\nbroken line\n";
  }
  TMemIniFile ini(path);
  EXPECT_TRUE(ini.SectionExists(u"MAIN"));
  EXPECT_EQ(ini.ReadString(u"main", u"KEY", u"d"), u"plain value");
  EXPECT_EQ(ini.ReadString(u"main", u"absent", u"d"), u"d");
  EXPECT_EQ(ini.ReadSection(u"other"), (std::vector<std::u16string>{u"x"}));

  // Values that a plain line would change or that could start a new key survive a round trip.
  const std::u16string awkward[] = {u"a\nb=c\n[main]", u"  blanks  ", u"\"quoted\"", u"back\\slash\r", u"x=y"};
  for (size_t i = 0; i < std::size(awkward); ++i) ini.WriteString(u"main", u"v" + std::u16string(1, u'0' + i), awkward[i]);
  ini.UpdateFile();
  TMemIniFile again(path);
  for (size_t i = 0; i < std::size(awkward); ++i)
    EXPECT_EQ(again.ReadString(u"main", u"v" + std::u16string(1, u'0' + i), u""), awkward[i]);
  // Key plus v0 to v4 makes six; a raw newline written from the first value would have let b in as
  // a key.
  EXPECT_EQ(again.ReadSection(u"main").size(), 6u);
  EXPECT_FALSE(again.ValueExists(u"main", u"b"));
}

TEST(IniFile, NewFileIsPrivateAndAbsentFileIsEmpty) {
  morvaine::test::TTempDir dir;
  const std::string path = (dir.Path / "new.ini").string();
  TMemIniFile ini(path);
  EXPECT_FALSE(ini.SectionExists(u"main"));
  ini.WriteString(u"main", u"k", u"v");
  ini.UpdateFile();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ini.ToText(), "[main]\nk=v\n\n");
}

TEST(IniFile, UnwritableFolderRaisesFileError) {
  // Even root cannot create a folder under /proc, so the write fails for any user. Opening the
  // absent path is accepted, and the error comes only from UpdateFile.
  TMemIniFile ini("/proc/no-such-folder/x.ini");
  EXPECT_THROW(ini.UpdateFile(), EFileError);
}
