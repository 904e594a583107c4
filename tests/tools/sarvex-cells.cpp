// sarvex-cells: the work the speed comparisons time, done through the public workbook API.
//   sarvex-cells write-xls OUT    writes the 260,000 cells of SarvexCellGrid.h and saves them as XLS
//   sarvex-cells write-xlsx OUT   the same saved as XLSX
//   sarvex-cells read FILE        opens FILE in any format the library reads and walks every stored
//                                 cell of every sheet, printing one line
//                                 "cells=N texts=N chars=N sum=S"
// chars counts the UTF-16 units of all texts, sum adds all numbers and dates (two decimals); a
// formula cell counts as its cached result.
// Exits with 1 and a one-line message naming the file and the reason when it cannot do the work,
// with 2 and the usage on wrong arguments.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "SarvexCellGrid.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: sarvex-cells write-xls OUT | write-xlsx OUT | read FILE\n");
  return 2;
}

void Write(const std::string& path, TFileFormats format) {
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.AllowOverwrite = true;
  xls.NewFile(1);
  TVevFormat date = xls.GetFormat(0);
  date.Format = u"yyyy-mm-dd";
  morvaine::test::WriteGridCells(xls, xls.AddFormat(date));
  xls.Save(morvaine::runtime::Utf8ToUtf16(path), format, u',');
}

struct TTotals {
  long long Cells = 0, Texts = 0, Chars = 0;
  double Sum = 0;

  void Add(const TCellValue& value) {
    switch (value.Kind) {
    case TCellContentKind::Number:
    case TCellContentKind::DateTime: Sum += value.Value; break;
    case TCellContentKind::StringValue:
      ++Texts;
      Chars += static_cast<long long>(value.Text.Value().size());
      break;
    case TCellContentKind::Formula: Add(TCellValue::FromFormulaValue(value.FormulaResult)); break;
    default: break;
    }
  }
};

TTotals Read(const std::string& path) {
  TXlsFile xls;
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Open(morvaine::runtime::Utf8ToUtf16(path));
  TTotals totals;
  const int32_t sheets = xls.Get_SheetCount();
  for (int32_t sheet = 1; sheet <= sheets; ++sheet) {
    const int32_t rows = xls.GetRowCount(sheet);
    for (int32_t row = 1; row <= rows; ++row) {
      const int32_t count = xls.ColCountInRow(sheet, row);
      for (int32_t index = 1; index <= count; ++index) {
        int32_t xf = -1;
        totals.Add(xls.GetCellValueIndexed(sheet, row, index, xf));
        ++totals.Cells;
      }
    }
  }
  return totals;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string_view command = argv[1];
  const std::string path = argv[2];
  try {
    if (command == "write-xls") {
      Write(path, TFileFormats::Xls);
    } else if (command == "write-xlsx") {
      Write(path, TFileFormats::Xlsx);
    } else if (command == "read") {
      const TTotals t = Read(path);
      std::printf("cells=%lld texts=%lld chars=%lld sum=%.2f\n", t.Cells, t.Texts, t.Chars, t.Sum);
    } else {
      return Usage();
    }
    return 0;
  } catch (const morvaine::runtime::EFileError& e) {
    std::fprintf(stderr, "sarvex-cells: %s: %s\n", path.c_str(), e.Reason().c_str());
  } catch (const std::exception& e) {
    std::string reason = e.what();
    for (char& ch : reason)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::fprintf(stderr, "sarvex-cells: %s: %s\n", path.c_str(), reason.c_str());
  }
  return 1;
}
