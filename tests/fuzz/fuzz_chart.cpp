// libFuzzer harness of chart blocks. The input is the records of a chart substream between its BOF
// and its EOF (the seeds are the charts of the sample corpus). They become the substream of a chart
// sheet in a small workbook, which opens as callers open a file; then every sheet's bytes and its
// chart's must be exactly what their sizes said, the chart is read through the workbook object,
// and what the workbook saves must open again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "RecordFuzz.h"
#include "runtime/Stream.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "tools/ChartDump.h"
#include "tools/templates/CompoundFileBuilder.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using sarvex::fuzz::Check;

namespace {

constexpr uint16_t BofId = 0x0809, EofId = 0x000A, BoundSheetId = 0x0085;

struct TBiffRecord {
  uint16_t Id;
  std::vector<uint8_t> Body;
};

void Put(std::vector<uint8_t>& out, uint16_t id, std::span<const uint8_t> body) {
  templates::TRecordWriter::Put16(out, id);
  templates::TRecordWriter::Put16(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// The empty workbook's globals and sheet with a chart sheet "Chart1" after the sheet, whose
// substream is a chart BOF, the input and an EOF (a record cut short by the input's end is kept
// as it is: the loader must refuse it).
std::vector<uint8_t> WorkbookStream(std::span<const uint8_t> chart) {
  const std::vector<uint8_t> empty = templates::Workbook2003Stream();
  // The template's records up to the sheet's EOF (zero padding follows).
  std::vector<TBiffRecord> records;
  for (size_t pos = 0, eofs = 0; pos + 4 <= empty.size() && eofs < 2;) {
    const uint16_t id = static_cast<uint16_t>(empty[pos] | empty[pos + 1] << 8);
    const size_t size = empty[pos + 2] | empty[pos + 3] << 8;
    records.push_back({id, std::vector<uint8_t>(empty.begin() + pos + 4, empty.begin() + pos + 4 + size)});
    eofs += id == EofId;
    pos += 4 + size;
  }
  const std::u16string name = u"Chart1";
  std::vector<uint8_t> sheetEntry = {0, 0, 0, 0, 0, 2, static_cast<uint8_t>(name.size()), 0};
  for (char16_t c : name) sheetEntry.push_back(static_cast<uint8_t>(c));
  size_t globalsEnd = 0, boundSheet = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].Id == BoundSheetId) boundSheet = i;
    if (records[i].Id == EofId) {
      globalsEnd = i;
      break;
    }
  }
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(boundSheet) + 1, {BoundSheetId, sheetEntry});
  ++globalsEnd;
  // Each entry's BOF position.
  size_t globalsSize = 0, sheetSize = 0;
  for (size_t i = 0; i < records.size(); ++i) (i <= globalsEnd ? globalsSize : sheetSize) += 4 + records[i].Body.size();
  const uint32_t positions[] = {static_cast<uint32_t>(globalsSize), static_cast<uint32_t>(globalsSize + sheetSize)};
  size_t k = 0;
  for (TBiffRecord& r : records) {
    if (r.Id != BoundSheetId || k >= 2) continue;
    for (int b = 0; b < 4; ++b) r.Body[b] = static_cast<uint8_t>(positions[k] >> (8 * b));
    ++k;
  }
  std::vector<uint8_t> stream;
  for (const TBiffRecord& r : records) Put(stream, r.Id, r.Body);
  const std::vector<uint8_t> bof = templates::TRecordWriter::Words({0x0600, 0x0020, 0x0DBB, 0x07CC, 0, 0, 0x0006, 0});
  Put(stream, BofId, bof);
  stream.insert(stream.end(), chart.begin(), chart.end());
  Put(stream, EofId, {});
  return stream;
}

// Every sheet, and the chart of every sheet that has one, writes what its size said.
void CheckSizes(TWorkbook& book) {
  TWorkbookGlobals& globals = *book.Globals;
  for (int32_t i = 0; i < book.Sheets->Get_Count(); ++i) {
    TSheet& sheet = *book.Sheets->Get_Item(i);
    if (!sheet.Chart) continue;
    test::TRecordingStream out;
    TSaveData saveData(0, nullptr, globals.Borders.get(), &globals, 0);
    sheet.Chart->SaveToStream(out, saveData);
    Check(static_cast<int64_t>(out.Bytes.size()) == sheet.Chart->TotalSize());
  }
  test::TRecordingStream out;
  TSaveData saveData(0, nullptr, globals.Borders.get(), &globals, 0);
  book.SaveToStream(out, saveData);
  int64_t expected = globals.TotalSize(nullptr, false);
  for (int32_t i = 0; i < book.Sheets->Get_Count(); ++i) expected += book.Sheets->Get_Item(i)->TotalSize(nullptr, false);
  Check(expected == static_cast<int64_t>(out.Bytes.size()));
}

// Everything the workbook object reads of each chart: the chart and series lines, and the axes,
// legend, labels, fonts and objects.
void ReadCharts(TXlsFile& xls) {
  std::string lines;
  morvaine::test::DumpCharts(xls, lines);
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    xls.Set_ActiveSheet(sheet);
    if (xls.Get_SheetType() != TSheetType::Chart) continue;
    const std::shared_ptr<IExcelChart> chart = xls.GetChart(1, u"");
    if (!chart) continue;
    (void)chart->Get_Background(), (void)chart->Get_DefaultFont(), (void)chart->Get_DefaultAxisFont();
    (void)chart->GetChartAxis(), (void)chart->GetChartLegend();
    for (int32_t i = 1; i <= chart->Get_SeriesCount(); ++i) (void)chart->GetSeries(i, true, true, true);
    for (int32_t i = 1; i <= chart->Get_ObjectCount(); ++i) (void)chart->GetObjectProperties(i, true);
  }
}

void Prepare(TXlsFile& xls) {
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file =
      templates::TCompoundFileBuilder::Build({{u"Workbook", WorkbookStream(std::span<const uint8_t>(data, size))}});
  TXlsFile xls;
  Prepare(xls);
  try {
    morvaine::runtime::TReadOnlyMemoryStream input(file);
    xls.Open(input);
  } catch (const ESarvexException&) {
    return 0; // refused with a clear error
  }
  try {
    ReadCharts(xls);
  } catch (const ESarvexException&) {
    // A chart the reads refuse with a clear error, or a field read past a record's body.
  } catch (const ERangeError&) {
  }
  morvaine::runtime::TMemoryStream saved;
  try {
    CheckSizes(test::ModelOf(xls));
    xls.Save(saved, TFileFormats::Xls);
  } catch (const ESarvexException&) {
    return 0; // a save refused naming what it cannot write
  }
  // What was written opens again.
  TXlsFile again;
  Prepare(again);
  try {
    morvaine::runtime::TReadOnlyMemoryStream input(saved.Memory());
    again.Open(input);
  } catch (const std::exception&) {
    __builtin_trap();
  }
  return 0;
}
