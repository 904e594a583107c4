// The workbook targets against a recording workbook: typed cells, the XLS row limit, and saves
// that fail without touching the old file.
#include "app/CSVHelper.h"
#include "RecordingPlatform.h"

#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/core/ExcelFile.h"
#include "../sarvex/core/OneSheetWorkbook.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ExcelExportTest {

using namespace morvaine;
namespace fs = std::filesystem;
using sarvex::TCellContentKind;
using sarvex::TCellValue;

namespace {

// What a recording workbook was asked to do; outlives the workbook.
struct TWorkbookLog {
  int NewFileSheets = 0;
  // In order of registration; the position of a format here decides the index that AddFormat
  // returned for it.
  std::vector<std::u16string> AddedFormats;
  // Keyed by one-based row and column, with the format index beside each value. The row limit
  // keeps the exports of some 65,000 rows from filling the map.
  std::map<std::pair<int32_t, int32_t>, std::pair<TCellValue, int32_t>> Cells; // rows 1 to 3 only
  int64_t CellCount = 0;
  int32_t LastRow = 0;
  // Starts at a value that neither target saves with, so an export that never reached Save shows
  // up in the comparison.
  sarvex::TFileFormats SavedAs = sarvex::TFileFormats::Automatic;
  bool FailSave = false;
  bool FailOutOfLibrary = false; // fails with an error that is not the library's
};

// Stands in for the real workbook and writes what it is told into a log owned by the test, because
// the exporter receives the workbook through a unique_ptr and the expectations run after the
// export. The using declarations keep the base class overloads visible that the overrides below
// would otherwise hide.
class TRecordingWorkbook : public sarvex::test::TOneSheetWorkbook {
public:
  explicit TRecordingWorkbook(TWorkbookLog& log) : FLog(log) {}
  using TExcelFile::GetSheetIndex;
  using TExcelFile::NewFile;
  using TExcelFile::Save;
  using TExcelFile::SetCellValue;

  // The font and colour calls return fixed values and are not logged, so no test depends on them.
  sarvex::TVevFont GetFont(int32_t) override { return {}; }
  int32_t AddFont(const sarvex::TVevFont&) override { return 0; }
  sarvex::TVevFont GetDefaultFont() override { return {}; }
  sarvex::TUIColor GetColorPalette(int32_t) override { return sarvex::TUIColor::Empty(); }
  int32_t NearestColorIndex(sarvex::TUIColor) override { return 1; }
  int32_t GetColorPaletteVersion() override { return 0; }
  sarvex::TDrawingColor GetColorTheme(sarvex::TThemeColor) override { return {}; }
  sarvex::TCoreThemeFont* GetThemeFont(sarvex::TFontScheme) override { return nullptr; }

  void NewFile(int32_t sheetCount, sarvex::TExcelFileFormat) override { FLog.NewFileSheets = sheetCount; }
  sarvex::TVevFormat GetFormat(int32_t) override { return sarvex::TVevFormat::Create(); }
  // Does not merge equal formats: the first call returns 21, the second 22, whatever they hold. An
  // exporter that registered its date format once per cell would therefore show up as extra
  // entries.
  int32_t AddFormat(const sarvex::TVevFormat& format) override {
    FLog.AddedFormats.push_back(format.Format);
    return 20 + static_cast<int32_t>(FLog.AddedFormats.size());
  }
  // The count and the last row cover the whole sheet, even where the cell itself is not kept.
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) override {
    ++FLog.CellCount;
    FLog.LastRow = std::max(FLog.LastRow, row);
    if (row <= 3) FLog.Cells[{row, col}] = {value, xf};
  }
  // Writes some bytes before either failure, so a failing export has already produced output by
  // the time it throws. Had those bytes gone straight into the target, the old contents would be
  // lost and the tests would see it.
  void Save(TStream& stream, sarvex::TFileFormats format, char16_t, const sarvex::TEncoding*) override {
    FLog.SavedAs = format;
    const std::string half = "PARTIAL";
    stream.Write(half.data(), static_cast<int32_t>(half.size()));
    if (FLog.FailSave) throw sarvex::ESarvexException(u"the writer failed");
    if (FLog.FailOutOfLibrary) throw std::length_error("the record is too long");
    const std::string rest = " WORKBOOK";
    stream.Write(rest.data(), static_cast<int32_t>(rest.size()));
  }

private:
  TWorkbookLog& FLog;
};

// Adds 13 hours to the encoded day, so that a test can tell whether the export drops the time of
// day.
TDate D(int y, int m, int d) {
  TDate r = 0;
  EXPECT_TRUE(runtime::TryEncodeDate(y, m, d, r));
  return r + 13.0 / 24;
}

std::string ReadAll(const fs::path& p) { return runtime::ReadFileBytes(p.string()); }
std::u16string U(const fs::path& p) { return runtime::Utf8ToUtf16(p.string()); }
// Counts direct entries, without descending into folders; a leftover temporary file raises the
// number.
size_t EntriesIn(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

class ExcelExportTest : public ::testing::Test {
protected:
  // Declared before owned, so the accounts are destroyed after the transactions created with them.
  TParsedAccounts accounts{[] { return 1u; }};
  std::vector<std::unique_ptr<TParsedTransaction>> owned;
  // Non-owning, and may name the same transaction many times, which makes a huge list cheap to
  // build.
  std::vector<TParsedTransaction*> list;
  TWorkbookLog log;
  // Lets a test show that an export was refused before any workbook was created.
  int factoryCalls = 0;
  fs::path dir;
  // Every workbook it makes shares the one log, so results of successive exports add up unless the
  // test resets the log.
  TWorkbookFactory factory = [this] {
    ++factoryCalls;
    return std::unique_ptr<sarvex::TExcelFile>(new TRecordingWorkbook(log));
  };

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string rather than a
    // literal.
    std::string tmpl = (fs::temp_directory_path() / "excelexport.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // Removing entries needs write permission on the folder, which a test here takes away for a
    // while.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }

  // Texts a spreadsheet would otherwise take for numbers, Booleans or formulas.
  TParsedTransaction* AddTricky() {
    TParsedAccount* a = TParsedAccount::Create(accounts, u"bank.ofx");
    a->AccountID = u"000123456";
    a->BankID = u"021000021";
    a->AccountRawType = u"CHECKING";
    a->Currency = u"USD";
    auto t = std::make_unique<TParsedTransaction>(a);
    t->SetRow(1);
    t->SetDate(D(2024, 3, 15));
    t->SetAmount(1234.5);
    t->SetPayee(u"=HYPERLINK(\"http://x\")");
    t->SetMemo(u"TRUE");
    t->SetCheckNum(u"1E5");
    t->SetReference(u"12345678901234567890");
    t->SetTransType(u"CREDIT");
    t->SetTradeDate(D(2024, 3, 13));
    // The raw pointer is taken before the move; moving the unique_ptr leaves the transaction at
    // the same address.
    list.push_back(t.get());
    owned.push_back(std::move(t));
    return list.back();
  }

  TParsedTransactionView View() const {
    TParsedTransactionView v;
    v.SetOutputDateFormat(u"MM\"/\"DD\"/\"YYYY");
    return v;
  }

  // Goes through the recording factory. Failures arrive as exceptions, so callers that expect one
  // wrap this call.
  bool Export(int target, const fs::path& out) {
    return TCSVHelper::CreateExcel(View(), target, list, U(out), factory);
  }
};

} // namespace

TEST_F(ExcelExportTest, EveryCellTakesItsColumnsType) {
  AddTricky();
  const fs::path out = dir / "out.xls";
  ASSERT_TRUE(Export(TCSVHelper::XLSExcelIndex, out));
  EXPECT_EQ(log.NewFileSheets, 1);
  EXPECT_EQ(log.SavedAs, sarvex::TFileFormats::Xls);
  EXPECT_EQ(ReadAll(out), "PARTIAL WORKBOOK");
  // A single entry although three date cells are written: they share one format. The quoted
  // slashes of the view's format become escaped ones.
  ASSERT_EQ(log.AddedFormats, std::vector<std::u16string>{u"mm\\/dd\\/yyyy"});
  // The first format added gets 20 + 1.
  const int32_t dateXF = 21;

  const auto& header = TParsedTransactionView::Header();
  for (size_t c = 0; c < header.size(); ++c) {
    // Sheet columns count from 1 and the header vector from 0. A missing header cell makes at()
    // throw, which fails the test.
    const auto& [value, xf] = log.Cells.at({1, static_cast<int32_t>(c + 1)});
    EXPECT_EQ(value.Kind, TCellContentKind::StringValue);
    EXPECT_EQ(value.Text.Value(), header[c]);
  }

  struct Case {
    int col;
    TCellContentKind kind;
    std::u16string text; // texts
    double number;       // numbers and dates
    int32_t xf;
  };
  // The whole day without the 13 hours from D, which is what a date cell must hold.
  const double day = std::floor(D(2024, 3, 15));
  // An xf of -1 marks the cells written without a format of their own; the date cells carry
  // dateXF. The trade date is March 13 against March 15, hence day - 2.
  const Case cases[] = {
      {1, TCellContentKind::Number, u"", 1, -1},                      // Row #
      {2, TCellContentKind::Number, u"", day, dateXF},                 // Date
      {3, TCellContentKind::Number, u"", 1234.5, -1},                  // Amount
      {4, TCellContentKind::Number, u"", 1234.5, -1},                  // Deposit
      {6, TCellContentKind::StringValue, u"=HYPERLINK(\"http://x\")", 0, -1},
      {7, TCellContentKind::StringValue, u"TRUE", 0, -1},
      {8, TCellContentKind::StringValue, u"1E5", 0, -1},               // Doc #
      {19, TCellContentKind::StringValue, u"12345678901234567890", 0, -1},
      {20, TCellContentKind::StringValue, u"021000021", 0, -1},        // Bank ID
      {21, TCellContentKind::StringValue, u"000123456", 0, -1},        // Account #
      {24, TCellContentKind::Number, u"", day, dateXF},                // Initiated (the posted date)
      {26, TCellContentKind::Number, u"", day - 2, dateXF},            // Trade Date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    // Row 1 is the header, so the first transaction is in row 2.
    const auto it = log.Cells.find({2, c.col});
    ASSERT_NE(it, log.Cells.end());
    const auto& [value, xf] = it->second;
    EXPECT_EQ(value.Kind, c.kind);
    if (c.kind == TCellContentKind::StringValue) EXPECT_EQ(value.Text.Value(), c.text);
    else EXPECT_EQ(value.Value, c.number);
    EXPECT_EQ(xf, c.xf);
  }
  // Empty texts and empty dates leave their cells empty: Withdrawal, the first
  // "Unique Trans. ID" and Settle Date.
  for (int col : {5, 10, 25}) EXPECT_FALSE(log.Cells.contains({2, col})) << col;
}

TEST_F(ExcelExportTest, XlsRefusesMoreRowsThanASheetHoldsBeforeWriting) {
  TParsedTransaction* t = AddTricky();
  // One over the limit: 65,536 transactions and the header would need 65,537 rows.
  list.assign(TCSVHelper::XLSMaxTransactions + 1, t);
  const fs::path out = dir / "big.xls";
  std::ofstream(out) << "old";
  try {
    Export(TCSVHelper::XLSExcelIndex, out);
    // Reached only when Export returns normally; FAIL then leaves the test.
    FAIL() << "no error";
  } catch (const runtime::EFileError& e) {
    EXPECT_NE(e.Reason().find("65,535"), std::string::npos) << e.Reason();
    EXPECT_NE(e.Reason().find("\"XLSX Excel\""), std::string::npos) << e.Reason();
  }
  EXPECT_EQ(factoryCalls, 0);
  EXPECT_EQ(ReadAll(out), "old");

  // The same list fits an XLSX sheet, and one row fewer fits XLS.
  EXPECT_TRUE(Export(TCSVHelper::XLSXExcelIndex, dir / "big.xlsx"));
  EXPECT_EQ(log.SavedAs, sarvex::TFileFormats::Xlsx);
  list.pop_back();
  // LastRow is a running maximum, so without this reset the 65,537 rows of the XLSX export would
  // hide the result of the next one.
  log = {};
  EXPECT_TRUE(Export(TCSVHelper::XLSExcelIndex, out));
  // The header and 65,535 transactions fill the sheet exactly.
  EXPECT_EQ(log.LastRow, 65536);
}

TEST_F(ExcelExportTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  AddTricky();
  const fs::path out = dir / "out.xls";
  std::ofstream(out) << "old";
  log.FailSave = true;
  try {
    Export(TCSVHelper::XLSExcelIndex, out);
    FAIL() << "no error";
  } catch (const runtime::EFileError& e) {
    EXPECT_EQ(e.Path(), out.string());
    EXPECT_EQ(e.Reason(), "the writer failed");
  }
  EXPECT_EQ(ReadAll(out), "old");
  // Just out.xls remains.
  EXPECT_EQ(EntriesIn(dir), 1u);
  log.FailSave = false;
  // The same outcome is expected for an exception from outside the library: it too must surface as
  // EFileError with its text as the reason.
  log.FailOutOfLibrary = true;
  try {
    Export(TCSVHelper::XLSExcelIndex, out);
    FAIL() << "no error";
  } catch (const runtime::EFileError& e) {
    EXPECT_EQ(e.Reason(), "the record is too long");
  }
  EXPECT_EQ(ReadAll(out), "old");
  EXPECT_EQ(EntriesIn(dir), 1u);
  log.FailOutOfLibrary = false;

  // A path that is a folder, and a folder that does not exist: the error names the path.
  log.FailSave = false;
  const fs::path folder = dir / "taken.xls";
  fs::create_directory(folder);
  // A file inside the folder shows that the failed export neither replaced nor emptied it.
  std::ofstream(folder / "keep.txt") << "data";
  EXPECT_THROW(Export(TCSVHelper::XLSExcelIndex, folder), runtime::EFileError);
  EXPECT_EQ(ReadAll(folder / "keep.txt"), "data");
  EXPECT_THROW(Export(TCSVHelper::XLSExcelIndex, dir / "missing" / "out.xls"), runtime::EFileError);
  // These are out.xls and taken.xls; the missing folder was not created.
  EXPECT_EQ(EntriesIn(dir), 2u);

  // A folder that cannot be written (permissions do not bind the superuser).
  if (::geteuid() != 0) {
    // Reading and entering the folder still work, but no entry can be added. The old file itself
    // stays writable, so the expected error relies on the save needing a new entry beside it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Export(TCSVHelper::XLSExcelIndex, out), runtime::EFileError);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(out), "old");
    EXPECT_EQ(EntriesIn(dir), 2u);
  }
}

TEST_F(ExcelExportTest, SaveCSVShowsThePathAndTheReason) {
  AddTricky();
  TRecordingPlatform platform;
  // A folder that does not exist.
  const fs::path out = dir / "missing" / "out.xlsx";
  // Unlike CreateExcel, this reports the failure through a message and returns false instead of
  // throwing.
  EXPECT_FALSE(TCSVHelper::SaveCSV(platform, View(), TCSVHelper::XLSXExcelIndex, list, U(out), true));
  const auto shown = platform.TextsOf("ShowMessage");
  ASSERT_EQ(shown.size(), 1u);
  // Searching backwards from position 0 tests for a prefix; the reason that follows the path is
  // left unchecked.
  EXPECT_EQ(shown[0].rfind(u"Cannot save to this file:\n" + U(out) + u"\n", 0), 0u) << runtime::Utf16ToUtf8(shown[0]);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(platform.CallsOf("OpenFile").empty());
}

} // namespace file_ExcelExportTest
