// The Excel-to-IIF command: a workbook laid out as IIF rows becomes TAB-separated ANSI text beside it.
#include "app/ExcelToIIF.h"
#include "app/FakeIIFWorkbook.h"
#include "RecordingPlatform.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvaine::test {
namespace {

// The input is UTF-8, as the fake workbook reads it, and its rows are ragged on purpose:
// "!ENDTRNS" has one cell and the SPL row six, while the header has seven. The fake reads its
// columns as text, so "-12.50" keeps its last zero instead of becoming -12.5.
const std::string IIFRows = "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                            "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                            "!ENDTRNS\n"
                            "TRNS\t1\tCHECK\t6/1/2026\tChecking\t-12.50\tCaf\xC3\xA9 \"Rive\"\n"
                            "SPL\t2\tCHECK\t6/1/2026\tMeals\t12.50\n"
                            "ENDTRNS\n";
// The same rows as ANSI: "é" is one byte, and the memo holding quotes is quoted.
const std::string IIFText = "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                            "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tAMOUNT\tMEMO\n"
                            "!ENDTRNS\t\t\t\t\t\t\n"
                            "TRNS\t1\tCHECK\t6/1/2026\tChecking\t-12.50\t\"Caf\xE9 \"\"Rive\"\"\"\n"
                            "SPL\t2\tCHECK\t6/1/2026\tMeals\t12.50\t\n"
                            "ENDTRNS\t\t\t\t\t\t\n";

// Each test gets its own folder and its own recorder of message boxes. Conversions run through the
// fake workbook's factory, so a case needs only a marker line and TAB-separated rows to count as a
// workbook.
class ExcelToIIFTest : public ::testing::Test {
protected:
  TTempDir Dir;
  TRecordingPlatform Platform;

  // Returns the full path, which the failure test looks for in the message. The Alive check runs
  // after failed conversions too, so a workbook must be released on both ways out. It is an EXPECT
  // because gtest's ASSERT macros need a function returning void.
  std::u16string Convert(const std::string& name) {
    const std::u16string path = Dir.U16(name);
    TExcelToIIF::Convert(Platform, path, TFakeIIFWorkbook::Make);
    EXPECT_EQ(TFakeIIFWorkbook::Alive, 0);
    return path;
  }
};

TEST_F(ExcelToIIFTest, WritesTabSeparatedAnsiBesideTheWorkbook) {
  Dir.Write("q1.xlsx", std::string(FakeWorkbookMarker) + IIFRows);
  const std::u16string path = Convert("q1.xlsx");
  EXPECT_EQ(ReadAll(Dir.Path / "q1.IIF"), IIFText);
  EXPECT_EQ(Platform.TextsOf("MesBox"), std::vector<std::u16string>{Dir.U16("q1.IIF") + u" is created."});
  // Only the last extension is replaced, so "book.v2.xls" keeps its ".v2".
  EXPECT_EQ(TExcelToIIF::TargetOf(u"/data/q1.xlsx"), u"/data/q1.IIF");
  EXPECT_EQ(TExcelToIIF::TargetOf(u"/data/book.v2.xls"), u"/data/book.v2.IIF");
}

// IIF stays ANSI, which its importers read; when the code page cannot hold the text of some cells,
// the message names them and nothing is written (an existing file stays), instead of "?" in their
// place. French accents are held.
TEST_F(ExcelToIIFTest, CellsTheAnsiCodePageCannotHoldAreNamedAndNothingIsWritten) {
  const std::string japanese = "\xE3\x83\x9E\xE3\x82\xA4\xE3\x82\xAF\xE3\x83\xAD"; // マイクロ
  Dir.Write("fr.xlsx", std::string(FakeWorkbookMarker) + "TRNS\tSoci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale\t\xC5\x93uvre\n");
  Convert("fr.xlsx");
  // The "œ" shows that the text is Windows-1252 and not Latin-1: it becomes the single byte 9C, a
  // place where Latin-1 has no such letter.
  EXPECT_EQ(ReadAll(Dir.Path / "fr.IIF"), "TRNS\tSoci\xE9t\xE9 G\xE9n\xE9rale\t\x9Cuvre\n");
  EXPECT_EQ(Platform.TextsOf("MesBox"), std::vector<std::u16string>{Dir.U16("fr.IIF") + u" is created."});

  // The bad cells are column 2 of row 2 (B2) and column 3 of row 3 (C3). B3 holds "Café", which
  // fits the code page and must not be named. C3 holds several characters that do not fit, yet is
  // named once.
  std::string rows = "!TRNS\tNAME\tMEMO\nTRNS\t" + japanese + "\tok\nSPL\tCaf\xC3\xA9\t" + japanese + " \xE2\x86\x92\n";
  // The message about fr.IIF is still recorded, and the check below expects the whole list to hold
  // one text.
  Platform.Calls.clear();
  Dir.Write("jp.xlsx", std::string(FakeWorkbookMarker) + rows);
  Dir.Write("jp.IIF", "old");
  Convert("jp.xlsx");
  EXPECT_EQ(ReadAll(Dir.Path / "jp.IIF"), "old");
  // As this is the only message, no overwrite question was asked, although jp.IIF exists.
  EXPECT_EQ(Platform.TextsOf("MesBox"),
            std::vector<std::u16string>{Dir.U16("jp.IIF") + u" is not created: IIF files are read in the ANSI code page "
                                                             u"(Windows-1252), which cannot hold every character of cells "
                                                             u"B2, C3. Change those cells and convert again."});
  // Many such cells: the first twenty are named, the rest counted.
  rows.clear();
  // Rows 1 to 23 each have one bad cell in column B: B1 to B20 are named, and 23 - 20 leaves "3
  // more".
  for (int i = 0; i < 23; ++i) rows += "TRNS\t" + japanese + "\n";
  Platform.Calls.clear();
  Dir.Write("many.xlsx", std::string(FakeWorkbookMarker) + rows);
  Convert("many.xlsx");
  const std::vector<std::u16string> boxes = Platform.TextsOf("MesBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"cells B1, B2, B3, "), std::u16string::npos);
  EXPECT_NE(boxes[0].find(u", B20 and 3 more. "), std::u16string::npos);
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "many.IIF"));
}

TEST_F(ExcelToIIFTest, AnExistingFileIsReplacedOnlyOnYes) {
  struct TCase {
    int Answer;
    bool Replaced;
  };
  for (const TCase c : {TCase{mrNo, false}, TCase{mrYes, true}}) {
    SCOPED_TRACE(c.Answer);
    // A fresh recorder drops the calls and answers of the previous case, so the box counts below
    // belong to this answer alone.
    Platform = TRecordingPlatform();
    Dir.Write("q1.xls", std::string(FakeWorkbookMarker) + IIFRows);
    Dir.Write("q1.IIF", "old");
    Platform.MesBoxAnswers = {c.Answer};
    Convert("q1.xls");
    const auto boxes = Platform.CallsOf("MesBox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].Args[0], u"File " + Dir.U16("q1.IIF") + u" exists. Overwrite?");
    EXPECT_NE(boxes[0].Flags & MB_YESNO, 0);
    EXPECT_EQ(ReadAll(Dir.Path / "q1.IIF"), c.Replaced ? IIFText : "old");
    // On No the question is the only box; on Yes a second one follows it.
    EXPECT_EQ(boxes.size(), c.Replaced ? 2u : 1u);
  }
}

// Two inputs lack the marker, one does not exist and one is a folder. Each must give exactly one
// message, starting with the common text and holding the workbook's path and a colon.
TEST_F(ExcelToIIFTest, FailuresShowTheCannotOpenMessageWithPathAndReason) {
  Dir.Write("statement.ofx", "OFXHEADER:100\nDATA:OFXSGML\n<OFX></OFX>\n");
  Dir.Write("kept.xls", "not a workbook");
  Dir.Write("kept.IIF", "old");
  std::filesystem::create_directory(Dir.Path / "folder.xls");
  struct TCase {
    const char* Name;
    const char* Reason;
  };
  // An empty Reason is found in every text, so the wording of the reason is checked just for the
  // missing file and the folder.
  for (const TCase c : {TCase{"statement.ofx", ""}, TCase{"missing.xls", "No such file"}, TCase{"kept.xls", ""},
                        TCase{"folder.xls", "Is a directory"}}) {
    SCOPED_TRACE(c.Name);
    Platform = TRecordingPlatform();
    const std::u16string path = Convert(c.Name);
    const auto texts = Platform.TextsOf("MesBox");
    ASSERT_EQ(texts.size(), 1u);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(texts[0].rfind(CannotOpenExcelMessage, 0), 0u);
    EXPECT_NE(texts[0].find(path + u": "), std::u16string::npos);
    EXPECT_NE(runtime::Utf16ToUtf8(texts[0]).find(c.Reason), std::string::npos);
    // For kept.xls this shows that a workbook that does not open brings up no overwrite question,
    // even with kept.IIF in place.
    EXPECT_EQ(Platform.CallsOf("MesBox")[0].Flags & MB_YESNO, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "statement.IIF"));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "missing.IIF"));
  EXPECT_EQ(ReadAll(Dir.Path / "kept.IIF"), "old");
}

TEST_F(ExcelToIIFTest, AFailedWriteNamesTheTargetAndLeavesWhatWasThere) {
  // A folder where the IIF file would go: the rename over it fails.
  Dir.Write("q2.xls", std::string(FakeWorkbookMarker) + IIFRows);
  // The file inside lets the test see afterwards that the folder was left as it was.
  Dir.Write("q2.IIF/inside", "kept");
  Convert("q2.xls");
  const auto texts = Platform.TextsOf("MesBox");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(CannotOpenExcelMessage, 0), 0u);
  // The failure is in writing, so the path in the message is that of the IIF file and not of the
  // workbook.
  EXPECT_NE(texts[0].find(Dir.U16("q2.IIF") + u": "), std::u16string::npos);
  EXPECT_EQ(ReadAll(Dir.Path / "q2.IIF" / "inside"), "kept");
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Dir.Path)) ++entries;
  // The two entries are q2.xls and the folder q2.IIF; the iterator does not descend, so "inside"
  // is not counted.
  EXPECT_EQ(entries, 2);
}

} // namespace
} // namespace morvaine::test
