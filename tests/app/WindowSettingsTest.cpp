#include "app/Storage.h"
#include "app/WindowSettings.h"
#include "runtime/TextFile.h"

#include "FileWriteWatch.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

using namespace morvaine;
using morvaine::test::ReadAll;

namespace {

// The window's state before its settings are restored.
TWindowSettings Current() {
  TWindowSettings c;
  c.Form = {30, 40, 812, 584, false};
  c.OpenAfterSave = true;
  c.SwitchPayeeMemo = false;
  c.ProcessAsIs = false;
  return c;
}

} // namespace

TEST(WindowSettings, ReadTakesStoredValuesAndFallsBackKeyByKey) {
  morvaine::test::TTempDir dir;
  TStorage storage;
  storage.AssignFile(dir.U16("empty.ini"));
  // Nothing stored: the texts are empty, the width 0 (centre the window), the rest as the window is.
  TWindowSettings expected = Current();
  expected.Form.Width = 0;
  EXPECT_EQ(TWindowSettings::Read(storage, Current()), expected);

  dir.Write("m.ini", "[main]\nloadpath=/in/bank.qfx\nsavepath=/out/bank.CSV\nformleft=5\nformtop=bad\n"
                     "formwidth=900\nMaximized=1\nOpenAfterSave=0\nswitchpayeedescription=1\nnobodydetection=yes\n"
                     "csvtarget=Clipboard\ncsvoutpudateformat=DD/MM/YYYY\n");
  TStorage stored;
  stored.AssignFile(dir.U16("m.ini"));
  const TWindowSettings s = TWindowSettings::Read(stored, Current());
  EXPECT_EQ(s.LoadPath, u"/in/bank.qfx");
  EXPECT_EQ(s.SavePath, u"/out/bank.CSV");
  EXPECT_EQ(s.Form, (TFormGeometry{5, 40, 900, 584, true})); // an unreadable top keeps the current one
  EXPECT_FALSE(s.OpenAfterSave);
  EXPECT_TRUE(s.SwitchPayeeMemo);
  EXPECT_FALSE(s.ProcessAsIs); // "yes" is no number: the current state
  EXPECT_EQ(s.CSVTarget, u"Clipboard");
  EXPECT_EQ(s.OutputDateFormat, u"DD/MM/YYYY");

  const std::vector<std::u16string> targets{u"Regular CSV", u"XLSX Excel", u"Clipboard"};
  EXPECT_EQ(s.TargetIndex(targets), 2);
  TWindowSettings other = s;
  other.CSVTarget = u"Some Other Product Target";
  EXPECT_EQ(other.TargetIndex(targets), 0);
  other.CSVTarget.clear();
  EXPECT_EQ(other.TargetIndex(targets), 0);
}

TEST(WindowSettings, WriteStoresTheKeysInOrderAndWritesTheFileOnce) {
  morvaine::test::TTempDir dir;
  TStorage storage;
  storage.AssignFile(dir.U16("m.ini"));
  test::TFileWriteWatch watch(dir.Path / "m.ini");
  ASSERT_TRUE(watch.Ok());

  TWindowSettings s;
  s.LoadPath = u"/in/bank.qfx";
  s.Form = {40, 50, 900, 600, true};
  s.ProcessAsIs = true;
  s.CSVTarget = u"POSH";
  s.Write(storage);
  EXPECT_EQ(watch.Writes(), 1);
  EXPECT_EQ(ReadAll(dir.Path / "m.ini"),
            "[main]\nloadpath=/in/bank.qfx\nsavepath=\nformleft=40\nformtop=50\nformwidth=900\nformheight=600\n"
            "Maximized=1\nOpenAfterSave=1\nswitchpayeedescription=0\nnobodydetection=1\ncsvtarget=POSH\n\n");
  EXPECT_EQ(TWindowSettings::Read(storage, Current()), s);

  // Outside an update every write still goes to the file at once.
  storage.WriteString(u"other", u"x");
  EXPECT_EQ(watch.Writes(), 1);
}

TEST(WindowSettings, AFileThatCannotBeWrittenFailsTheWriteAndLeavesTheStorageUsable) {
  morvaine::test::TTempDir dir;
  TStorage storage;
  storage.AssignFile(dir.U16("m.ini"));
  std::filesystem::remove(dir.Path / "m.ini");
  std::filesystem::create_directory(dir.Path / "m.ini");
  EXPECT_THROW(TWindowSettings().Write(storage), runtime::EFileError);
  // The update is closed: once the file can be written again, a single write reaches it.
  std::filesystem::remove(dir.Path / "m.ini");
  storage.WriteString(u"k", u"v");
  EXPECT_EQ(ReadAll(dir.Path / "m.ini").substr(0, 11), "[main]\nload");
}
