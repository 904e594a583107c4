#pragma once
// The rows and cells of a sheet's "sheetData": one "row" element per row that holds a row
// record or cells, one "c" element per cell with its reference, format and value.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/records/XlsxCellOutput.h"
#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class TSheet;
class TCellList;
class TCellAndRowRecordList;
class TCellMetadataRefs;
class TKeptCellXml;
class TRowRecord;
struct TCellMetadataRef;
struct TCell;

// The part writer as the cell records see it.
class TXlsxCellOutput : public IXlsxCellOutput {
public:
  TXlsxCellOutput(TOpenXmlWriter& writer, TExcelFile& xls);
  ~TXlsxCellOutput() override;
  void WriteAtt(std::u16string_view name, std::u16string_view value) override { FWriter.WriteAtt(name, value); }
  void WriteElement(std::u16string_view name, double value) override { FWriter.WriteElement(name, value); }
  // A value element has no xml:space attribute (readers of the element's text alone lose the
  // cell over one): its blanks stand as they are, as every XML parser keeps an element's text.
  void WriteElement(std::u16string_view name, std::u16string_view text) override {
    FWriter.WriteElement(name, text, false);
  }
  void WriteInlineString(const TExcelString& text) override;
  void WriteStartElement(std::u16string_view name) override { FWriter.WriteStartElement(name, false); }
  void WriteEndElement() override { FWriter.WriteEndElement(); }
  void WriteString(std::u16string_view text) override { FWriter.WriteString(text); }

  // The whole "c" element of a cell holding a number, a shared string or no value, composed as
  // one piece of text: the same bytes as the element-by-element path, without its per-attribute
  // work. AddPlainCell adds it to the run of composed cells, which goes out in one write at
  // FlushPlainCells (or when it grows long); write the run out before anything else. False, with
  // nothing added, for any other cell.
  bool AddPlainCell(int32_t row, const TCell& cell);
  // AddPlainCell for the cells of the row from index first on, up to the first that is not plain:
  // the index of that one, or the row's count when all were added.
  int32_t AddPlainCells(int32_t row, const TCellAndRowRecordList& cells, int32_t first);
  // The start of a row element in the run, closed when the row has no cells; AddPlainRowEnd
  // closes one with cells. False, with nothing added, for a row the element writer must write
  // (one holding kept markup, or a height only the general number formatting gives).
  bool AddPlainRow(const TSheet& sheet, const TRowRecord& rec, int32_t row, bool hasCells);
  void AddPlainRowEnd();
  void FlushPlainCells();
  // AddPlainCell and FlushPlainCells.
  bool WritePlainCell(int32_t row, const TCell& cell);
  // A number as WriteElement writes it, appended to text: integral values in the 32-bit range as
  // integers, the others in round-trip form. False for numbers whose text only the general
  // formatting gives (more than 15 significant digits, or outside 0.001 to 1e14).
  static bool AppendNumber(std::u16string& text, double value);
  static bool AppendNumber(std::string& text, double value);

private:
  // Makes row the one whose digits the cell references take.
  void SetRunRow(int32_t row);
  // The "c" element of a plain cell of the run's row composed at out, which has room for the
  // longest; its end, or null (with nothing meant to be kept) for any other cell.
  char* PutPlainCell(char* out, const TCell& cell) const;

  TOpenXmlWriter& FWriter;
  TExcelFile& FXls;
  // Plain rows and cells composed and not yet written: ASCII markup that goes out without
  // passing through UTF-16. A run holds many rows; it is written out when full, longer than the
  // XML writer's 64 KB buffer, so that it goes to the part's stream without a copy into that buffer.
  static constexpr size_t RunCapacity = 96 * 1024;
  std::unique_ptr<char[]> FRun;
  size_t FRunLength = 0;
  // The digits of the last row composed, which every cell reference of the row repeats.
  int32_t FRunRow = -1;
  char FRowDigits[24] = {};
  size_t FRowDigitCount = 0;
};

class TXlsxCellWriter {
public:
  // Nothing for a row the list does not hold. A composed row stays in the output's run, so that the
  // rows of a sheet go out in long runs: write the run out (FlushPlainCells) after the last row.
  static void WriteRow(TOpenXmlWriter& writer, TXlsxCellOutput& output, const TSheet& sheet, const TCellList& cells,
                       int32_t row, bool formulaValues);
  static void WriteCells(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                         const TCellAndRowRecordList& rowCells, bool formulaValues, const TCellList& cells,
                         const TCellMetadataRefs* metadata = nullptr, const TKeptCellXml* cellXml = nullptr);
  // metadata: the sheet's cell metadata indexes, or null; cellXml: the XML kept in its cells, or null.
  static void WriteCell(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row, const TCell& cell,
                        bool formulaValues, const TCellList& cells, const TCellMetadataRefs* metadata = nullptr,
                        const TKeptCellXml* cellXml = nullptr);
  // The cells as WriteCells writes them, leaving the last plain ones in the output's run.
  static void AddCells(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row,
                       const TCellAndRowRecordList& rowCells, bool formulaValues, const TCellList& cells,
                       const TCellMetadataRefs* metadata, const TKeptCellXml* cellXml);
  // The "c" element of any cell, through the general element writer; keptXml goes after the value.
  static void WriteCellElement(TOpenXmlWriter& writer, TXlsxCellOutput& output, int32_t row, const TCell& cell,
                               bool formulaValues, const TCellList& cells, const TCellMetadataRef* meta,
                               std::u16string_view keptXml = {});
  // "A1"-style reference of a 0-based cell, appended to text.
  static void AppendCellRef(std::u16string& text, int32_t row, int32_t col);
  // "A1", or "A1:B2" for a range of more than one cell.
  static void AppendRangeRef(std::u16string& text, const TXlsCellRange& range);
  // The ranges separated by spaces, as an sqref attribute holds them.
  static std::u16string SqrefText(std::span<const TXlsCellRange> ranges);
};

} // namespace sarvex
