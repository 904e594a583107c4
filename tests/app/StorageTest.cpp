/*
 * Checks the settings storage against real INI files in temporary folders: where the files are
 * created, how typed values survive a round trip and how string lists are laid out. Some tests let
 * InitStorage choose the paths, others attach a single storage to a file with AssignFile, which
 * has to come before any write that should be kept. Typed reads take a default, returned when the
 * key is absent or its text cannot be read as that type.
 */
#include "app/Storage.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_StorageTest {

using namespace morvaine;
using morvaine::test::ReadAll;
namespace fs = std::filesystem;

TEST(Storage, FirstStartCreatesPrivateMakerFolderWithBothFiles) {
  morvaine::test::TTempDir dir;
  TStorages s;
  s.InitStorage(u"Morvaine", dir.U16());
  const fs::path folder = dir.Path / "Vantorel";
  EXPECT_TRUE(fs::is_regular_file(folder / "Morvaine.ini"));
  EXPECT_TRUE(fs::is_regular_file(folder / "vantorel.ini"));
  EXPECT_EQ(s.Storage().FileName(), (folder / "Morvaine.ini").u16string());
  // Appending an empty name adds a trailing separator, so the storage folder is expected to end in
  // a slash.
  EXPECT_EQ(s.Storage().StorageFolder(), (folder / "").u16string());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: 0700 for the folder
  // and 0600 for the file, so only the owner has access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "Morvaine.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Storage, FileDirectlyInSettingsFolderIsUsedInPlace) {
  morvaine::test::TTempDir dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // InitStorage looks for the file.
  std::ofstream(dir.Path / "Morvaine.ini") << "[main]\ncsvtarget=POSH\n";
  TStorages s;
  s.InitStorage(u"Morvaine", dir.U16());
  EXPECT_EQ(s.Storage().FileName(), (dir.Path / "Morvaine.ini").u16string());
  EXPECT_EQ(s.Storage().ReadString(u"csvtarget", u""), u"POSH");
  // Only the program's own file is used in place; the shared one still goes to the maker's
  // subfolder.
  EXPECT_EQ(s.VantorelStorage().FileName(), (dir.Path / "Vantorel" / "vantorel.ini").u16string());
}

TEST(Storage, TypedValuesRoundTripAndBadValuesGiveTheDefault) {
  morvaine::test::TTempDir dir;
  const std::u16string file = (dir.Path / "t.ini").u16string();
  {
    // This storage is gone before the second one opens the file, so the values read below must
    // come from disk.
    TStorage s;
    s.WriteString(u"before", u"x"); // no file yet: ignored
    EXPECT_EQ(s.ReadInteger(u"before", 7), 7);
    s.AssignFile(file);
    // Written raw, the line break would end the INI entry early; the value has to come back whole.
    s.WriteString(u"path", u"/home/a b/c\nd.ofx");
    s.WriteInteger(u"formwidth", -812);
    s.WriteBoolean(u"OpenAfterSave", false);
    s.WriteFloat(u"f", 0.1);
    s.WriteDate(u"d", 45366.5);
  }
  TStorage s;
  s.AssignFile(file);
  // Written as "path" and read as "PATH": key lookup ignores case.
  EXPECT_EQ(s.ReadString(u"PATH", u""), u"/home/a b/c\nd.ofx");
  EXPECT_EQ(s.ReadInteger(u"formwidth", 0), -812);
  EXPECT_FALSE(s.ReadBoolean(u"OpenAfterSave", true));
  EXPECT_EQ(s.ReadFloat(u"f", 0), 0.1);
  EXPECT_EQ(s.ReadDate(u"d", 0), 45366.5);

  // Each value is read with both defaults, so a default can never pass for a value read.
  struct Case {
    const char16_t* stored;
    std::optional<bool> boolean; // none: the default
    std::optional<int32_t> integer;
  };
  // A boolean is read as an integer, with any nonzero value true, so "2" and "-1" are true and
  // "yes" gives the default. 99999999999 exceeds the 32-bit maximum of 2147483647 and gives the
  // default for both types.
  const Case cases[] = {{u"yes", {}, {}},  {u"0", false, 0},     {u"2", true, 2},          {u"1", true, 1},
                        {u"-1", true, -1}, {u"", {}, {}},        {u"99999999999", {}, {}}};
  for (const Case& c : cases) {
    s.WriteString(u"k", c.stored);
    for (const bool def : {false, true})
      EXPECT_EQ(s.ReadBoolean(u"k", def), c.boolean.value_or(def)) << (&c - cases) << " default " << def;
    for (const int32_t def : {5, 6}) EXPECT_EQ(s.ReadInteger(u"k", def), c.integer.value_or(def)) << (&c - cases);
  }
  EXPECT_FALSE(s.ReadBoolean(u"absent", false));
  EXPECT_TRUE(s.ReadBoolean(u"absent", true));
  s.WriteString(u"k", u"1,5");
  EXPECT_EQ(s.ReadFloat(u"k", 1.5), 1.5);
  EXPECT_EQ(s.ReadDate(u"k", 3.0), 3.0);
  // The whole text must be a date: trailing characters or an incomplete time give the default, not
  // the part that could be read.
  for (const char16_t* stored : {u"2024-03-15x", u"2024-03-15 12:00:00.000 extra", u"2024-03-15 12"}) {
    s.WriteString(u"k", stored);
    EXPECT_EQ(s.ReadDate(u"k", 3.0), 3.0) << morvaine::runtime::Utf16ToUtf8(stored);
  }
  // A date without a time is midnight, a whole number of days.
  s.WriteString(u"k", u"2024-03-15");
  EXPECT_EQ(s.ReadDate(u"k", 3.0), 45366.0);
  s.DeleteValue(u"k");
  EXPECT_FALSE(s.ValueStored(u"k"));
}

TEST(Storage, StringListsUseACountAndTheirOwnSection) {
  morvaine::test::TTempDir dir;
  const fs::path file = dir.Path / "l.ini";
  TStorage s;
  s.AssignFile(file.u16string());
  s.WriteStringList(u"recent", {u"a", u"b", u"c"});
  EXPECT_NE(ReadAll(file).find("[main_recent]\n0=a\n1=b\n2=c\n"), std::string::npos);
  EXPECT_EQ(s.ReadInteger(u"recent", 0), 3);
  // The old item shows that reading replaces the list's contents and does not append to them.
  std::vector<std::u16string> list{u"old"};
  s.ReadStringList(u"recent", list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // Writing an empty list removes the count and the item section, so no stale items remain.
  s.WriteStringList(u"recent", {});
  EXPECT_FALSE(s.ValueStored(u"recent"));
  EXPECT_EQ(ReadAll(file).find("main_recent"), std::string::npos);

  // A hostile count does not make up items beyond the keys that exist; holes read as empty.
  const fs::path hostile = dir.Path / "h.ini";
  // The highest existing key, 2, bounds the result to three items despite the count of two
  // billion, and the missing key 1 becomes an empty string.
  std::ofstream(hostile) << "[main]\nrecent=2000000000\n[main_recent]\n0=a\n2=c\n";
  s.AssignFile(hostile.u16string());
  s.ReadStringList(u"recent", list);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"", u"c"}));
}

TEST(Storage, UnwritableFolderRaisesFileError) {
  TStorages s;
  // /proc accepts no new folders, even from root, so the failure does not depend on who runs the
  // test.
  EXPECT_THROW(s.InitStorage(u"Morvaine", u"/proc/no-such/settings"), morvaine::runtime::EFileError);
}

} // namespace file_StorageTest
