// The window's hidden Excel-to-IIF command: its dialog presets, cancelling, and a conversion.
#include "WindowFixture.h"
#include "app/ExcelToIIF.h"
#include "app/FakeIIFWorkbook.h"

#include <QAction>
#include <QLineEdit>

namespace morvaine::test {
namespace {

TEST_F(WindowTest, ExcelToIIFIsHiddenAndCancellingChangesNothing) {
  TfmMain& w = Open();
  EXPECT_FALSE(w.miExcelToIIF->isVisible());
  EXPECT_EQ(w.miExcelToIIF->text().toStdU16String(), u"Convert Excel with IIF layout to IIF format...");
  const std::u16string folder = w.OpenDialogFolder();
  w.edFileName->setText(QString::fromStdU16String(u"  " + Dir.U16("books/q1.xlsx") + u" "));
  Platform.Calls.clear();
  w.miExcelToIIF->trigger();
  const auto dialogs = Platform.CallsOf("OpenFilesDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  // The dialog keeps its folder and proposes the name in the file name box.
  EXPECT_EQ(dialogs[0].Args[2], folder);
  EXPECT_EQ(dialogs[0].Args[3], u"q1.xlsx");
  EXPECT_TRUE(Platform.CallsOf("MesBox").empty());
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "books"));
}

TEST_F(WindowTest, ExcelToIIFConvertsTheChosenWorkbook) {
  Workbooks = TFakeIIFWorkbook::Make;
  TfmMain& w = Open();
  Dir.Write("data/q1.xlsx", std::string(FakeWorkbookMarker) + "!TRNS\tTRNSID\nTRNS\t7\n");
  Platform.OpenDialogAnswers = {{Dir.U16("data/q1.xlsx")}};
  w.miExcelToIIFClick();
  EXPECT_EQ(ReadAll(Dir.Path / "data/q1.IIF"), "!TRNS\tTRNSID\nTRNS\t7\n");
  EXPECT_EQ(Platform.TextsOf("MesBox"), std::vector<std::u16string>{Dir.U16("data/q1.IIF") + u" is created."});
  EXPECT_EQ(TFakeIIFWorkbook::Alive, 0);

  // A payee the ANSI code page cannot hold: the message names its cell, and no IIF is written.
  Dir.Write("data/jp.xlsx", std::string(FakeWorkbookMarker) + "!TRNS\tNAME\nTRNS\t\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE\n");
  Platform.OpenDialogAnswers = {{Dir.U16("data/jp.xlsx")}};
  w.miExcelToIIFClick();
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "data/jp.IIF"));
  ASSERT_EQ(Platform.TextsOf("MesBox").size(), 2u);
  EXPECT_EQ(Platform.TextsOf("MesBox")[1], Dir.U16("data/jp.IIF") + u" is not created: IIF files are read in the ANSI "
                                                                      u"code page (Windows-1252), which cannot hold every "
                                                                      u"character of cell B2. Change those cells and "
                                                                      u"convert again.");
}

} // namespace
} // namespace morvaine::test
