#include "app/StatementFixture.h"
#include "WindowFixture.h"

#include "app/CSVHelper.h"
#include "app/ui/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>

#include <set>

using namespace morvaine;
using namespace morvaine::test;

namespace {

class ConvertTest : public WindowTest {
protected:
  TfmMain& Loaded(int count) {
    TfmMain& w = Open();
    Dir.Write("bank.qfx", OfxStatement(count));
    Platform.OpenDialogAnswers.push_back({Dir.U16("bank.qfx")});
    w.AppIdle(); // the start-up Browse loads the statement
    return w;
  }
};

const std::string RegularHeader =
    "Row #,Date,Amount,Deposit,Withdrawal,Name,Memo,Doc #,Currency,Unique Trans. ID,Investment Action,"
    "Security ID,Security Name,Ticker,Price,Quantity of Shares,Commission,DEBIT/CREDIT,Unique Trans. ID,"
    "Bank ID,Account #,Account Type,Balance,Initiated,Settle Date,Trade Date\n";

} // namespace

TEST_F(ConvertTest, RegularCsvProposesTheInputNameAndWritesTheOutputExtension) {
  TfmMain& w = Loaded(2);
  ASSERT_EQ(w.GridRowCount(), 2);
  Platform.SaveDialogAnswers.push_back(Dir.U16("out.txt"));
  w.btSaveClick();

  const auto dialogs = Platform.CallsOf("SaveFileDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Args[0], u"Please select folder and filename to save");
  EXPECT_EQ(dialogs[0].Args[1], u"(*.CSV)|*.CSV");
  EXPECT_EQ(dialogs[0].Args[3], u"bank.CSV");
  const std::string csv = ReadAll(Dir.Path / "out.CSV");
  ASSERT_EQ(csv.substr(0, RegularHeader.size()), RegularHeader);
  EXPECT_NE(csv.find("\n1,2024-03-01,1.00,1.00,,PAYEE 0,\"Memo, 0\","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n2,2024-03-02,-2.50,,2.50,PAYEE 1,"), std::string::npos) << csv;
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "out.txt"));
  EXPECT_EQ(Platform.TextsOf("OpenFile"), (std::vector<std::u16string>{Dir.U16("out.CSV")}));
  EXPECT_EQ(w.SaveDialogFileName(), Dir.U16("out.CSV"));

  // A name typed with the output extension in other letters is written as typed.
  Platform.SaveDialogAnswers.push_back(Dir.U16("lower.csv"));
  w.btSaveClick();
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir.Path / "lower.csv"));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "lower.CSV"));
  EXPECT_EQ(Platform.TextsOf("OpenFile").back(), Dir.U16("lower.csv"));

  // The chosen output date format reaches the file.
  w.cbOutputCSVDateFormat->setCurrentText("DD/MM/YYYY");
  Platform.SaveDialogAnswers.push_back(Dir.U16("dmy.CSV"));
  w.btSaveClick();
  EXPECT_NE(ReadAll(Dir.Path / "dmy.CSV").find("\n1,01/03/2024,"), std::string::npos);
}

TEST_F(ConvertTest, AnExistingOutputIsReplacedOnlyAfterYes) {
  TfmMain& w = Loaded(1);
  Dir.Write("old.CSV", "keep me\n");
  // The name typed differs from the file really written; the question names the real one.
  Platform.SaveDialogAnswers.push_back(Dir.U16("old.txt"));
  Platform.MesBoxAnswers.push_back(mrNo);
  w.btSaveClick();
  EXPECT_EQ(Platform.TextsOf("MesBox"), (std::vector<std::u16string>{OverwriteQuestion(Dir.U16("old.CSV"))}));
  EXPECT_EQ(ReadAll(Dir.Path / "old.CSV"), "keep me\n");

  Platform.SaveDialogAnswers.push_back(Dir.U16("old.CSV"));
  Platform.MesBoxAnswers.push_back(mrYes);
  w.btSaveClick();
  EXPECT_EQ(ReadAll(Dir.Path / "old.CSV").substr(0, RegularHeader.size()), RegularHeader);

  // Cancelling the dialog writes nothing.
  const size_t before = Platform.Calls.size();
  w.btSaveClick();
  EXPECT_EQ(Platform.CallsOf("OpenFile").size(), 1u);
  EXPECT_EQ(Platform.Calls.size(), before + 1);
}

TEST_F(ConvertTest, ClipboardTargetAsksForNoFileAndOpensNothing) {
  TfmMain& w = Loaded(1);
  w.rgCSVTarget->SetItemIndex(TCSVHelper::ClipboardIndex);
  w.btSaveClick();
  EXPECT_TRUE(Platform.CallsOf("SaveFileDialog").empty());
  EXPECT_TRUE(Platform.CallsOf("OpenFile").empty());
  EXPECT_EQ(Platform.ClipboardText.substr(0, 12), u"Row #\tDate\tA");
  // The header and one row, each ended by a line feed alone.
  EXPECT_EQ(std::count(Platform.ClipboardText.begin(), Platform.ClipboardText.end(), u'\n'), 2);
  EXPECT_EQ(Platform.ClipboardText.find(u'\r'), std::u16string::npos);
  EXPECT_EQ(Platform.ClipboardText.back(), u'\n');
  EXPECT_NE(Platform.ClipboardText.find(u"\tPAYEE 0\t\"Memo, 0\"\t"), std::u16string::npos);
  ASSERT_EQ(Platform.TextsOf("ShowMessage").size(), 1u);
  EXPECT_EQ(Platform.TextsOf("ShowMessage")[0].substr(0, 20), u"Switch to Excel or o");
}

// With no transaction loaded there is nothing to convert: the window says so and asks for no file,
// writes none and sets no clipboard, whatever the target.
TEST_F(ConvertTest, NothingLoadedConvertsNothingAndSaysSo) {
  TfmMain& w = Loaded(0);
  for (const int target : {TCSVHelper::RegularCSVIndex, TCSVHelper::XLSXExcelIndex, TCSVHelper::XLSExcelIndex,
                           TCSVHelper::MintIndex, TCSVHelper::ClipboardIndex}) {
    SCOPED_TRACE(target);
    Platform.Calls.clear();
    w.rgCSVTarget->SetItemIndex(target);
    Platform.SaveDialogAnswers = {Dir.U16("empty" + std::to_string(target))};
    Platform.MesBoxAnswers = {mrYes};
    w.btSaveClick();
    EXPECT_EQ(Platform.TextsOf("ShowMessage"),
              std::vector<std::u16string>{u"There is nothing to convert: no transactions are loaded."});
    EXPECT_TRUE(Platform.CallsOf("SaveFileDialog").empty());
    EXPECT_TRUE(Platform.CallsOf("SetClipboardText").empty());
    EXPECT_TRUE(Platform.CallsOf("OpenFile").empty());
  }
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"bank.qfx", "config"}));
}

// Payees the ANSI code page lacks (Japanese) are kept: the CSV is written in UTF-8 with a byte-order
// mark and the status line says so; a statement in French stays in the ANSI code page, byte for byte.
TEST_F(ConvertTest, TextTheAnsiCodePageLacksIsWrittenInUtf8AndTheStatusSaysSo) {
  TfmMain& w = Open();
  const std::string japanese = "\xE3\x83\x9E\xE3\x82\xA4\xE3\x82\xAF\xE3\x83\xAD\xE3\x82\xBD\xE3\x83\x95"
                               "\xE3\x83\x88\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE"; // マイクロソフト株式会社
  Dir.Write("jp.ofx", OfxStatement(2, "1234", japanese + " "));
  Dir.Write("fr.ofx", OfxStatement(2, "1234", "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale \xC5\x93uvre "));
  w.ckOpenAfterSave->setChecked(false);
  Platform.OpenDialogAnswers.push_back({Dir.U16("jp.ofx")});
  w.AppIdle();
  Platform.SaveDialogAnswers.push_back(Dir.U16("jp.CSV"));
  w.btSaveClick();
  const std::string jp = ReadAll(Dir.Path / "jp.CSV");
  EXPECT_EQ(jp.substr(0, 3 + RegularHeader.size()), "\xEF\xBB\xBF" + RegularHeader);
  EXPECT_NE(jp.find("," + japanese + " 0,\"Memo, 0\","), std::string::npos) << jp;
  EXPECT_EQ(jp.find('?'), std::string::npos);
  EXPECT_EQ(w.StatusText(), Dir.U16("jp.CSV") + u" is written in UTF-8 with a byte-order mark: the ANSI code page "
                                                 u"(Windows-1252) cannot hold all of its text.");

  Platform.OpenDialogAnswers.push_back({Dir.U16("fr.ofx")});
  w.btBrowseClick();
  Platform.SaveDialogAnswers.push_back(Dir.U16("fr.CSV"));
  w.btSaveClick();
  const std::string fr = ReadAll(Dir.Path / "fr.CSV");
  EXPECT_EQ(fr.substr(0, RegularHeader.size()), RegularHeader);
  EXPECT_NE(fr.find(",Soci\xE9t\xE9 G\xE9n\xE9rale \x9Cuvre 1,"), std::string::npos) << fr;
  EXPECT_EQ(w.StatusText(), Dir.U16("fr.CSV") + u" is written in the ANSI code page (Windows-1252).");
  EXPECT_TRUE(Platform.TextsOf("ShowMessage").empty());
}

TEST_F(ConvertTest, WorkbookTargetProposesItsExtensionAndReportsAFailedWrite) {
  TfmMain& w = Loaded(1);
  w.rgCSVTarget->SetItemIndex(TCSVHelper::XLSXExcelIndex);
  Platform.SaveDialogAnswers.push_back(Dir.U16("missing/book"));
  w.btSaveClick();
  EXPECT_EQ(Platform.CallsOf("SaveFileDialog")[0].Args[3], u"bank.xlsx");
  // A folder that does not exist: the write fails, is reported with the file's name, and leaves no
  // file to open.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path / "missing" / "book.xlsx"));
  ASSERT_EQ(Platform.TextsOf("ShowMessage").size(), 1u);
  EXPECT_EQ(Platform.TextsOf("ShowMessage")[0].rfind(u"Cannot save to this file:\n" + Dir.U16("missing/book.xlsx"), 0),
            0u);
  EXPECT_TRUE(Platform.CallsOf("OpenFile").empty());
}

TEST_F(ConvertTest, AFailedWriteIsReportedAndLeavesWhatWasThere) {
  TfmMain& w = Loaded(1);
  // Something that cannot be replaced by a file stands at the output name.
  Dir.Write("busy.CSV/inside.txt", "keep");
  Platform.SaveDialogAnswers.push_back(Dir.U16("busy.CSV"));
  Platform.MesBoxAnswers.push_back(mrYes);
  w.btSaveClick();
  ASSERT_EQ(Platform.TextsOf("ShowMessage").size(), 1u);
  EXPECT_NE(Platform.TextsOf("ShowMessage")[0].find(Dir.U16("busy.CSV")), std::u16string::npos);
  EXPECT_EQ(ReadAll(Dir.Path / "busy.CSV" / "inside.txt"), "keep");
  EXPECT_TRUE(Platform.CallsOf("OpenFile").empty());
  std::set<std::string> names; // no temporary file left behind
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"bank.qfx", "busy.CSV", "config"}));
}
