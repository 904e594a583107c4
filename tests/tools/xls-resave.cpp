// xls-resave [--password P] [--insert-rows S R N | --delete-rows S R N | --add-comment S CELL AUTHOR TEXT |
//             --add-image S RANGE FILE]... IN OUT: opens the workbook IN (with the open password P when it
// is encrypted), inserts N empty whole rows before row R of sheet S, deletes N whole rows from row R
// on, sets the comment of CELL (an A1 reference) of sheet S to TEXT by AUTHOR with the standard box,
// or adds the picture in FILE over RANGE (such as B2:D6) of sheet S, moving and sizing with its
// cells (rows and sheets counted from 1, as the workbook API does; edits in the order given), and
// saves it as OUT in the format OUT's extension names: ".xls", ".xlsx", ".xlsm", ".xltx", ".xltm"
// (macros are written to ".xlsm" and ".xltm" only) or ".pxl" (Pocket Excel version 2; in any case);
// any other extension is refused before IN is read. The save's clock is fixed (2000-01-01 00:00 UTC), so the
// same input always gives the same bytes. An encrypted IN is saved encrypted with the same password
// (agile encryption in XLSX), with fresh salts each time.
// The save goes through the library's own file save: the whole file is written beside OUT and
// renamed over it, so a failed save leaves a previous OUT as it was.
// Exits with 1 and a one-line message naming the file and the reason when it fails (the system's
// reason for a file that cannot be read or written, else the library's message); 2 for bad usage.
// After a save, each member the target format has no place for is printed on standard error as
// one line "left out: ITEM on sheet "NAME" (REASON)", and the exit status stays 0.
#include "LeftOutLines.h"
#include "OutputFormat.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/BoundSheetRecord.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace sarvex;

namespace {

// 2000-01-01 as a date-time serial of the 1900 system.
constexpr double FixedSaveTime = 36526.0;

std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = ' ';
  return text;
}

int Usage() {
  std::fprintf(stderr, "usage: xls-resave [--password P] [--insert-rows S R N | --delete-rows S R N | "
                       "--add-comment S CELL AUTHOR TEXT | --add-image S RANGE FILE]... IN OUT\n");
  return 2;
}

int Fail(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "xls-resave: %s: %s\n", path.c_str(), OneLine(reason).c_str());
  return 1;
}

// One edit of the command line: rows inserted or deleted, a comment set (Comment) or a picture
// added (Image).
struct TRowEdit {
  bool Insert = true;
  int32_t Sheet = 0, Row = 0, Count = 0;
  bool Comment = false;
  int32_t Col = 0;
  std::u16string Author, Text;
  bool Image = false;
  TXlsCellRange Cells;
  std::string File;
};

// A positive whole number of at most nine digits, or 0.
int32_t Positive(std::string_view text) {
  if (text.empty() || text.size() > 9) return 0;
  int32_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return 0;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// The edit on the active sheet.
void ApplyToActive(TXlsFile& xls, const TRowEdit& edit) {
  if (edit.Comment) {
    xls.SetComment(edit.Row, edit.Col, edit.Text, edit.Author, nullptr);
    return;
  }
  if (edit.Image) {
    const std::string bytes = morvaine::runtime::ReadFileBytes(edit.File);
    const std::vector<uint8_t> picture(bytes.begin(), bytes.end());
    // From the top-left corner of the first cell to the bottom-right corner of the last.
    const TClientAnchor anchor(TVevAnchorType::MoveAndResize, edit.Cells.Top, 0, edit.Cells.Left, 0,
                               edit.Cells.Bottom, 255, edit.Cells.Right, 1024);
    xls.AddImage(picture, TImageProperties(anchor, morvaine::runtime::Utf8ToUtf16(edit.File)));
    return;
  }
  const int64_t last = static_cast<int64_t>(edit.Row) + edit.Count - 1;
  if (last > TVevConsts::Get_MaxRowCount()) throw std::runtime_error("rows past the end of the sheet");
  const TXlsCellRange rows(edit.Row, 1, static_cast<int32_t>(last), 1);
  if (edit.Insert)
    xls.InsertAndCopyRange(rows, edit.Row, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  else
    xls.DeleteRange(rows, TVevInsertMode::InsertWholeRows);
}

// Editing a sheet other than the active one makes it the active sheet of the save, unless it is
// hidden (a hidden sheet cannot be the active one of a saved file).
void Apply(TXlsFile& xls, const TRowEdit& edit) {
  const int32_t before = xls.Get_ActiveSheet();
  if (before != edit.Sheet) xls.Set_ActiveSheet(edit.Sheet);
  ApplyToActive(xls, edit);
  if (xls.Get_SheetVisible() != TXlsSheetVisible::Visible) xls.Set_ActiveSheet(before);
}

// Runs one step; a failure is reported against path. The system's reason of a file error is
// given without the path it already carries.
template <class TStep>
bool Step(const std::string& path, TStep step, int& status) {
  try {
    step();
    return true;
  } catch (const morvaine::runtime::EFileError& e) {
    status = Fail(path, e.Reason());
  } catch (const std::exception& e) {
    status = Fail(path, e.what());
  }
  return false;
}

} // namespace

int main(int argc, char** argv) {
  std::u16string password;
  int arg = 1;
  if (arg < argc && std::string_view(argv[arg]) == "--password") {
    if (arg + 1 >= argc) return Usage();
    password = morvaine::runtime::Utf8ToUtf16(argv[arg + 1]);
    arg += 2;
  }
  std::vector<TRowEdit> edits;
  for (;;) {
    const std::string_view option = arg < argc ? std::string_view(argv[arg]) : std::string_view();
    if (option == "--add-comment") {
      if (arg + 4 >= argc) return Usage();
      TCellAddress cell;
      try {
        cell = TCellAddress(morvaine::runtime::Utf8ToUtf16(argv[arg + 2]));
      } catch (const std::exception&) {
        return Usage();
      }
      TRowEdit edit{true, Positive(argv[arg + 1]), cell.Row(), 0, true, cell.Col(),
                    morvaine::runtime::Utf8ToUtf16(argv[arg + 3]), morvaine::runtime::Utf8ToUtf16(argv[arg + 4])};
      if (edit.Sheet == 0 || edit.Row <= 0 || edit.Col <= 0) return Usage();
      edits.push_back(edit);
      arg += 5;
      continue;
    }
    if (option == "--add-image") {
      if (arg + 3 >= argc) return Usage();
      const std::u16string range = morvaine::runtime::Utf8ToUtf16(argv[arg + 2]);
      const size_t colon = range.find(u':');
      TCellAddress first, last;
      if (colon == std::u16string::npos || !first.TrySetCellRef(range.substr(0, colon)) ||
          !last.TrySetCellRef(range.substr(colon + 1)) || last.Row() < first.Row() || last.Col() < first.Col())
        return Usage();
      TRowEdit edit;
      edit.Sheet = Positive(argv[arg + 1]);
      edit.Image = true;
      edit.Cells = TXlsCellRange(first.Row(), first.Col(), last.Row(), last.Col());
      edit.File = argv[arg + 3];
      if (edit.Sheet == 0) return Usage();
      edits.push_back(edit);
      arg += 4;
      continue;
    }
    if (option != "--insert-rows" && option != "--delete-rows") break;
    if (arg + 3 >= argc) return Usage();
    TRowEdit edit{option == "--insert-rows", Positive(argv[arg + 1]), Positive(argv[arg + 2]), Positive(argv[arg + 3])};
    if (edit.Sheet == 0 || edit.Row == 0 || edit.Count == 0) return Usage();
    edits.push_back(edit);
    arg += 4;
  }
  if (argc - arg != 2) return Usage();
  const std::string inPath = argv[arg], outPath = argv[arg + 1];
  const TFileFormats format = morvaine::test::PackageOutputFormat(outPath);
  if (format == TFileFormats::Automatic)
    return Fail(outPath,
                "cannot save in this format: the output name must end in .xls, .xlsx, .xlsm, .xltx, .xltm or .pxl");

  TXlsFile xls;
  xls.UtcNow = [] { return FixedSaveTime; };
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.AllowOverwrite = true;
  // Given only when the file asks for one, so a file in the clear is not saved encrypted.
  if (!password.empty())
    xls.Protection().OnPassword = [&password](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = password; };
  int status = 0;
  if (!Step(inPath, [&] { xls.Open(morvaine::runtime::Utf8ToUtf16(inPath)); }, status)) return status;
  if (!Step(inPath, [&] { for (const TRowEdit& edit : edits) Apply(xls, edit); }, status)) return status;
  morvaine::test::TLeftOutLines leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    if (!Step(outPath, [&] { xls.Save(morvaine::runtime::Utf8ToUtf16(outPath), format, u','); }, status))
      return status;
  }
  leftOut.Print();
  return 0;
}
