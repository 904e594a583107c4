// Virtual-mode reading through the workbook object: cells of an XLS file go to the cell-read
// event instead of the sheets, the handler chooses what to read, and the workbook keeps its
// sheets without their cells.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/XlsInterop.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

using Bytes = std::vector<uint8_t>;

// One reported or stored cell as text: sheet, row and column (1-based), format, kind and value.
std::string Describe(int32_t sheet, int32_t row, int32_t col, int32_t xf, const TCellValue& value) {
  std::string text = morvaine::runtime::Utf16ToUtf8(value.ToStringInvariant().Value());
  if (value.IsString()) text += " runs=" + std::to_string(value.Text.Get_RTFRunCount());
  return std::to_string(sheet) + "!" + std::to_string(row) + ":" + std::to_string(col) + " xf=" + std::to_string(xf) +
         " " + morvaine::runtime::Utf16ToUtf8(std::u16string(CellContentKindName(value.Kind))) + " " + text;
}

struct TEvent {
  TVirtualCellValue Cell;
  std::u16string NextSheet;
  std::string Text() const { return Describe(Cell.Sheet, Cell.Row, Cell.Col, Cell.XF, Cell.Value); }
};

// A virtual-mode open that records every event; handlers may be added before Run.
struct TVirtualRead {
  TXlsFile Xls;
  std::vector<TEvent> Events;
  std::vector<std::u16string> StartNames;
  int32_t EndEvents = 0;
  std::function<void(TVirtualCellStartReadingEventArgs&)> OnStart;
  std::function<void(TVirtualCellReadEventArgs&)> OnCell;

  TVirtualRead() {
    Xls.VirtualCellMode = true;
    Xls.VirtualCellStartReading = [this](TSarvexObject* sender, TVirtualCellStartReadingEventArgs& e) {
      EXPECT_EQ(sender, &Xls);
      StartNames = e.SheetNames;
      if (OnStart) OnStart(e);
    };
    Xls.VirtualCellRead = [this](TSarvexObject* sender, TVirtualCellReadEventArgs& e) {
      EXPECT_EQ(sender, &Xls);
      Events.push_back({e.Cell, e.NextSheet});
      if (OnCell) OnCell(e);
    };
    Xls.VirtualCellEndReading = [this](TSarvexObject*, TVirtualCellEndReadingEventArgs&) { ++EndEvents; };
  }

  void Run(const Bytes& file) {
    TReadOnlyMemoryStream input(file);
    Xls.Open(input, TFileFormats::Xls, u'\t', 1, 1, {}, {}, nullptr, true);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> r;
    for (const TEvent& e : Events) r.push_back(e.Text());
    return r;
  }
};

// The cells a normal open stores, sheet by sheet in row-major order.
std::vector<std::string> StoredCells(TXlsFile& xls) {
  std::vector<std::string> cells;
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    const int32_t rows = xls.GetRowCount(sheet);
    for (int32_t row = 1; row <= rows; ++row) {
      const int32_t count = xls.ColCountInRow(sheet, row);
      for (int32_t index = 1; index <= count; ++index) {
        int32_t xf = -1;
        const TCellValue value = xls.GetCellValueIndexed(sheet, row, index, xf);
        cells.push_back(Describe(sheet, row, xls.ColFromIndex(sheet, row, index), xf, value));
      }
    }
  }
  return cells;
}

bool HasFormulaCells(TXlsFile& xls) {
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet)
    for (int32_t row = 1; row <= xls.GetRowCount(sheet); ++row)
      for (int32_t index = 1; index <= xls.ColCountInRow(sheet, row); ++index) {
        int32_t xf = -1;
        if (xls.GetCellValueIndexed(sheet, row, index, xf).Kind == TCellContentKind::Formula) return true;
      }
  return false;
}

Bytes Save(TXlsFile& xls) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls, u'\t', nullptr);
  return Bytes(out.Memory().begin(), out.Memory().end());
}

// Three sheets: Sheet1 holds A1 (number), B1 (text), A2 (boolean), C2 (error) and a formatted
// blank at A3; Sheet2 a run of numbers in row 1 (written as one MULRK) and a number at A2;
// Sheet3 one text cell at B5.
Bytes ThreeSheets(int32_t* numberFormatXF = nullptr) {
  TXlsFile xls;
  xls.NewFile(3, TExcelFileFormat::v2003);
  TVevFormat format = xls.GetFormat(0);
  format.Format = u"0.000";
  const int32_t xf = xls.AddFormat(format);
  if (numberFormatXF) *numberFormatXF = xf;
  xls.SetCellValue(1, 1, 1, TCellValue(1.5), xf);
  xls.SetCellValue(1, 1, 2, TCellValue(u"text"), -1);
  xls.SetCellValue(1, 2, 1, TCellValue(true), -1);
  xls.SetCellValue(1, 2, 3, TCellValue(TVevFormulaErrorValue::ErrDiv0), -1);
  xls.SetCellValue(1, 3, 1, TCellValue(), xf);
  for (int32_t col = 1; col <= 4; ++col) xls.SetCellValue(2, 1, col, TCellValue(col * 10), -1);
  xls.SetCellValue(2, 2, 1, TCellValue(7), -1);
  xls.SetCellValue(3, 5, 2, TCellValue(u"last"), -1);
  return Save(xls);
}

std::u16string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return morvaine::runtime::Utf8ToUtf16(e.what());
  }
  return u"";
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(XlsFileVirtual, EveryCellIsReportedOnceInOrderWithItsFormatAndNothingIsStored) {
  int32_t xf = 0;
  const Bytes file = ThreeSheets(&xf);
  TXlsFile normal;
  TReadOnlyMemoryStream input(file);
  normal.Open(input, TFileFormats::Xls, u'\t', 1, 1, {}, {}, nullptr, true);

  TVirtualRead read;
  read.Run(file);
  EXPECT_EQ(read.StartNames, (std::vector<std::u16string>{u"Sheet1", u"Sheet2", u"Sheet3"}));
  EXPECT_EQ(read.Texts(), StoredCells(normal));
  ASSERT_EQ(read.Events.size(), 11u);
  // Sheets, rows and columns are 1-based; A1 carries the added format.
  EXPECT_EQ(read.Events[0].Cell.Sheet, 1);
  EXPECT_EQ(read.Events[0].Cell.Row, 1);
  EXPECT_EQ(read.Events[0].Cell.Col, 1);
  EXPECT_EQ(read.Events[0].Cell.XF, xf);
  EXPECT_EQ(read.Events[4].Cell.Value.Kind, TCellContentKind::Empty);
  EXPECT_EQ(read.Events[4].Cell.XF, xf);
  // While a sheet is read its own name is proposed; its last cell proposes the next sheet, and
  // the last cell of the file none.
  EXPECT_EQ(read.Events[0].NextSheet, u"Sheet1");
  EXPECT_EQ(read.Events[4].NextSheet, u"Sheet2");
  EXPECT_EQ(read.Events[5].NextSheet, u"Sheet2");
  EXPECT_EQ(read.Events[9].NextSheet, u"Sheet3");
  EXPECT_EQ(read.Events[10].NextSheet, u"");
  EXPECT_EQ(read.EndEvents, 1);

  // The workbook keeps its sheets, without cells.
  ASSERT_EQ(read.Xls.Get_SheetCount(), 3);
  for (int32_t sheet = 1; sheet <= 3; ++sheet) EXPECT_EQ(read.Xls.GetRowCount(sheet), 0) << sheet;
  EXPECT_EQ(read.Xls.GetSheetName(2), u"Sheet2");
  TXlsFile again;
  const Bytes saved = Save(read.Xls);
  TReadOnlyMemoryStream savedInput(saved);
  again.Open(savedInput, TFileFormats::Xls, u'\t', 1, 1, {}, {}, nullptr, true);
  EXPECT_EQ(StoredCells(again), std::vector<std::string>{});
  EXPECT_EQ(again.Get_SheetCount(), 3);
}

TEST(XlsFileVirtual, TheHandlerChoosesWhatIsRead) {
  const Bytes file = ThreeSheets();
  const struct {
    const char* Name;
    std::function<void(TVirtualCellStartReadingEventArgs&)> OnStart;
    std::function<void(TVirtualCellReadEventArgs&)> OnCell;
    std::vector<std::string> Cells; // "sheet!row:col" of each event
  } cases[] = {
      {"start names no sheet", [](auto& e) { e.SheetToRead.clear(); }, nullptr, {}},
      // Reading goes on from the chosen sheet to the ones after it.
      {"start picks the second sheet", [](auto& e) { e.SheetToRead = u"Sheet2"; }, nullptr,
       {"2!1:1", "2!1:2", "2!1:3", "2!1:4", "2!2:1", "3!5:2"}},
      {"start picks the last sheet", [](auto& e) { e.SheetToRead = u"sheet3"; }, nullptr, {"3!5:2"}},
      {"cancel without a next sheet stops the file", nullptr,
       [](auto& e) {
         if (e.Cell.Col == 2) {
           e.Stop = true;
           e.NextSheet.clear();
         }
       },
       {"1!1:1", "1!1:2"}},
      {"cancel with a later sheet skips to it", nullptr,
       [](auto& e) {
         if (e.Cell.Sheet == 1 && e.Cell.Row == 1 && e.Cell.Col == 2) {
           e.Stop = true;
           e.NextSheet = u"Sheet3";
         }
       },
       {"1!1:1", "1!1:2", "3!5:2"}},
      {"cancel inside a MULRK run drops the rest of the run and sheet", nullptr,
       [](auto& e) {
         if (e.Cell.Sheet == 2 && e.Cell.Col == 2) {
           e.Stop = true;
           e.NextSheet = u"Sheet3";
         }
       },
       {"1!1:1", "1!1:2", "1!2:1", "1!2:3", "1!3:1", "2!1:1", "2!1:2", "3!5:2"}},
      {"naming the next sheet at the last cell of a sheet", nullptr,
       [](auto& e) {
         if (e.Cell.Sheet == 1 && e.Cell.Row == 3) e.NextSheet = u"Sheet3";
       },
       {"1!1:1", "1!1:2", "1!2:1", "1!2:3", "1!3:1", "3!5:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVirtualRead read;
    read.OnStart = c.OnStart;
    read.OnCell = c.OnCell;
    read.Run(file);
    std::vector<std::string> cells;
    for (const TEvent& e : read.Events)
      cells.push_back(std::to_string(e.Cell.Sheet) + "!" + std::to_string(e.Cell.Row) + ":" + std::to_string(e.Cell.Col));
    EXPECT_EQ(cells, c.Cells);
    // Sheets not read are added empty, so the workbook always has all of them.
    ASSERT_EQ(read.Xls.Get_SheetCount(), 3);
    for (int32_t sheet = 1; sheet <= 3; ++sheet) EXPECT_EQ(read.Xls.GetRowCount(sheet), 0);
    EXPECT_EQ(read.Xls.GetSheetName(3), u"Sheet3");
    EXPECT_EQ(read.EndEvents, 1);
  }
}

TEST(XlsFileVirtual, ASheetAlreadyReadOrUnknownCannotBeReadNext) {
  const Bytes file = ThreeSheets();
  {
    TVirtualRead read;
    read.OnCell = [](TVirtualCellReadEventArgs& e) {
      if (e.Cell.Sheet == 2) e.Stop = true; // the next sheet still names the current one
    };
    EXPECT_EQ(ErrorOf([&] { read.Run(file); }), XlsMessages::GetString(XlsErr{88}, {std::u16string(u"Sheet2")}));
  }
  {
    TVirtualRead read;
    read.OnCell = [](TVirtualCellReadEventArgs& e) {
      e.Stop = true;
      e.NextSheet = u"Missing";
    };
    EXPECT_EQ(ErrorOf([&] { read.Run(file); }),
              TVevMessages::GetString(VevErr::SheetDoesNotExist, {std::u16string(u"Missing")}));
    EXPECT_EQ(read.Events.size(), 1u);
  }
  {
    // A failing handler ends the open with its own exception.
    TVirtualRead read;
    read.OnCell = [](TVirtualCellReadEventArgs& e) {
      if (e.Cell.Sheet == 2) throw std::runtime_error("handler");
    };
    EXPECT_THROW(read.Run(file), std::runtime_error);
    EXPECT_EQ(read.Events.size(), 6u);
  }
}

TEST(XlsFileVirtual, NewFilesAreNeverReadVirtually) {
  TVirtualRead read;
  read.Xls.NewFile(2, TExcelFileFormat::v2003);
  EXPECT_TRUE(read.StartNames.empty());
  EXPECT_EQ(read.EndEvents, 0);
  EXPECT_EQ(read.Xls.Get_SheetCount(), 2);
  read.Xls.SetCellValue(1, 1, 1, TCellValue(3), -1);
  int32_t xf = -1;
  EXPECT_EQ(read.Xls.GetCellValue(1, 1, 1, xf).AsNumber(), 3);
}

// A virtual read of every corpus workbook the library opens reports exactly the cells a normal
// open stores, in the same order, with the same formats and values.
TEST(XlsFileVirtual, CorpusFilesReportTheCellsANormalOpenStores) {
  const auto files = morvaine::test::CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  int32_t filesChecked = 0, formulaFiles = 0;
  size_t cellsChecked = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Bytes file = ReadFile(path);
    TXlsFile normal;
    try {
      TReadOnlyMemoryStream input(file);
      normal.Open(input, TFileFormats::Xls, u'\t', 1, 1, {}, {}, nullptr, true);
    } catch (const std::exception&) {
      continue; // refused files are the subject of other tests
    }
    TVirtualRead read;
    try {
      read.Run(file);
    } catch (const ESarvexException& e) {
      // Formula cells are reported with their cached results, array and table members with
      // the formula of their owner: a workbook a normal open reads is read virtually too.
      ADD_FAILURE() << e.what();
      continue;
    }
    formulaFiles += HasFormulaCells(normal) ? 1 : 0;
    const std::vector<std::string> stored = StoredCells(normal);
    if (path.filename() == "edr-Test_git_issue_368_header.xls") {
      // Its cells are stored column by column: a virtual read reports them in the file's order.
      std::vector<std::string> texts = read.Texts(), sorted = stored;
      std::sort(texts.begin(), texts.end());
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(texts, sorted);
    } else {
      EXPECT_EQ(read.Texts(), stored);
    }
    EXPECT_EQ(read.Xls.Get_SheetCount(), normal.Get_SheetCount());
    for (int32_t sheet = 1; sheet <= read.Xls.Get_SheetCount(); ++sheet) EXPECT_EQ(read.Xls.GetRowCount(sheet), 0);
    ++filesChecked;
    cellsChecked += stored.size();
  }
  EXPECT_GE(filesChecked, 15);
  EXPECT_GE(formulaFiles, 5);
  EXPECT_GT(cellsChecked, 1000u);
}

} // namespace
