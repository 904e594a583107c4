// Formulas of cells and names written to Pocket Excel: BIFF8 tokens turned into the older token
// form the format stores. What has no such form is written as its value, or left out, and the
// trace says so.
#include <cstring>
#include <string>

#include "runtime/Unicode.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/formula/Biff5FormulaConverter.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/StringRecord.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/StructRefAreas.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr uint8_t PxlFormula = 6, PxlNumber = 3, PxlLabel = 4, PxlBoolErr = 5, PxlName = 0x18;

// The returned function keeps the bare globals pointer, so it must not be used after the globals
// are gone. It answers false for a missing reference table, an index out of range or a reference
// into another workbook; the sheet numbers count only when it answers true.
TBiff5FormulaConverter::TSheetResolver SheetsOf(const TWorkbookGlobals* globals) {
  return [globals](int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet) {
    if (!globals || !globals->References || externSheet < 0 ||
        externSheet >= globals->References->Get_ExternRefsCount())
      return false;
    bool externalBook = false;
    std::u16string bookName;
    globals->References->GetSheetsFromExternSheet(externSheet, firstSheet, lastSheet, externalBook, bookName);
    return !externalBook;
  };
}

// The first rpnLength bytes of data (the tokens without their extra data) in the older form;
// empty when they have none.
bool ToBiff5(const std::vector<uint8_t>& data, int32_t rpnLength, const TWorkbookGlobals* globals,
             std::vector<uint8_t>& tokens) {
  // The range check comes before first(), which requires a length no greater than the data.
  if (rpnLength < 0 || static_cast<size_t>(rpnLength) > data.size()) return false;
  TBiff5FormulaConverter converter;
  // A true result from LoadBiff8 means the tokens could not be converted.
  if (converter.LoadBiff8(std::span<const uint8_t>(data).first(static_cast<size_t>(rpnLength)), 0, SheetsOf(globals)))
    return false;
  converter.AppendTo(tokens);
  // Both callers store the token length in 16 bits, where 65536 would turn into 0, so longer
  // results are refused. The vector is filled by then, so its content counts only when the result
  // is true.
  return tokens.size() <= 0xFFFF;
}

void ReportLeftOut(const TPxlSaveData& saveData, std::u16string member, std::u16string message,
                   std::u16string reason = u"Pocket Excel has no form for it") {
  // Without listeners nobody would receive the report, so none is built. A missing workbook just
  // leaves the file name empty.
  if (!TSarvexTrace::Get_HasListeners()) return;
  TExcelFile* workbook = saveData.Get_Workbook();
  TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
      std::move(message), workbook ? workbook->Get_ActiveFileName() : std::u16string(), std::move(member), u"",
      std::move(reason)));
}

std::u16string Number(int32_t value) { return morvaine::runtime::Utf8ToUtf16(std::to_string(value)); }

// Writes the six bytes that formula, number, boolean or error, and label cells start with: one for
// the id, two for the row, one for the column, two for the format. The column therefore has to lie
// within 0 to 255.
void WriteCellStart(TPxlStream& pxlStream, uint8_t id, int32_t row, int32_t col, int32_t xf, TPxlSaveData& saveData) {
  pxlStream.WriteByte(id);
  pxlStream.Write16(static_cast<uint16_t>(row));
  pxlStream.WriteByte(static_cast<uint8_t>(col));
  pxlStream.Write16(saveData.GetBiff8FromCellXF(xf));
}

void WriteDouble(TPxlStream& pxlStream, double value) {
  uint8_t bytes[8];
  // The bytes go out in the order the machine holds them in memory.
  std::memcpy(bytes, &value, 8);
  pxlStream.Write(bytes, 0, 8);
}

} // namespace

void TFormulaRecord::SaveToPxl(TPxlStream& pxlStream, int32_t row, int32_t col, int32_t xf,
                               TPxlSaveData& saveData) const {
  std::vector<uint8_t> tokens;
  bool converted = false;
  // A formula without tokens skips the conversion and takes the same way as one that cannot be
  // converted: its value is saved. Nothing reaches the stream until that is decided.
  if (Tokens) {
    int32_t rpnLength = 0;
    TStructRefAreas areas(saveData.Globals, row, true);
    const std::vector<uint8_t> data = TFormulaConvertInternalToBiff8::GetTokenData(
        saveData.Globals ? saveData.Globals->Names.get() : nullptr, *Tokens, TFormulaType::Normal, rpnLength, &areas);
    converted = ToBiff5(data, rpnLength, saveData.Globals, tokens);
  }
  if (converted) {
    WriteCellStart(pxlStream, PxlFormula, row, col, xf, saveData);
    const std::array<uint8_t, 8> result = FormulaResultAsByteArray();
    pxlStream.Write(result, 0, 8);
    pxlStream.WriteByte(static_cast<uint8_t>(OptionFlags & 1));
    // The cast loses nothing, as ToBiff5 has refused anything above 0xFFFF bytes.
    pxlStream.Write16(static_cast<uint16_t>(tokens.size()));
    pxlStream.Write(tokens, 0, static_cast<int32_t>(tokens.size()));
    // The text result, if there is one, has to follow directly after its formula.
    if (const TStringRecordData* text = Get_StringRecord()) text->SaveToPxl(pxlStream, saveData);
    return;
  }
  // Rows and columns count from 0 here and from 1 in the message: row 0, column 2 is reported as
  // "row 1, column 3".
  const std::u16string where = u"row " + Number(row + 1) + u", column " + Number(col + 1);
  ReportLeftOut(saveData, u"formula in " + where,
                u"The formula in " + where + u" has no Pocket Excel form: its value was saved instead.",
                u"Pocket Excel has no form for it: its value was saved instead");
  const TSingleFormulaValue& value = Result;
  // Dates share the number record, as plain doubles. A result that fits none of these branches
  // writes no cell at all.
  if (value.IsNumber() || value.IsDateTime()) {
    WriteCellStart(pxlStream, PxlNumber, row, col, xf, saveData);
    WriteDouble(pxlStream, value.IsNumber() ? value.AsNumber() : value.AsDateTime());
  } else if (value.IsBoolean() || value.IsError()) {
    WriteCellStart(pxlStream, PxlBoolErr, row, col, xf, saveData);
    const TBoolErrRecord cell = value.IsBoolean() ? TBoolErrRecord(value.AsBoolean()) : TBoolErrRecord(value.AsError());
    cell.SaveToPxl(pxlStream, row, saveData);
  } else if (value.IsString()) {
    WriteCellStart(pxlStream, PxlLabel, row, col, xf, saveData);
    PxlCellText(pxlStream, value.AsString(), saveData);
  }
}

void TNameRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData& saveData) const {
  std::vector<uint8_t> tokens;
  int32_t rpnLength = 0;
  const std::vector<uint8_t> data = FormulaData(saveData.Globals ? saveData.Globals->Names.get() : nullptr, rpnLength);
  // The name's length is stored in one byte, so more than 255 UTF-16 units cannot be written. The
  // test precedes the first write, so a name left out leaves no partial record behind.
  if (FName.size() > 0xFF || !ToBiff5(data, rpnLength, saveData.Globals, tokens)) {
    ReportLeftOut(saveData, u"defined name \"" + FName + u"\"",
                  u"The name \"" + FName + u"\" has no Pocket Excel form: it was left out.");
    return;
  }
  pxlStream.WriteByte(PxlName);
  pxlStream.Write16(static_cast<uint16_t>(FOptionFlags & 1));
  pxlStream.WriteByte(static_cast<uint8_t>(FName.size()));
  pxlStream.Write16(static_cast<uint16_t>(tokens.size()));
  // A negative scope is written as 0xFFFF; sheet indexes are stored counting from 1, so sheet 0
  // becomes 1.
  pxlStream.Write16(static_cast<uint16_t>(FScopeSheet < 0 ? 0xFFFF : FScopeSheet + 1));
  std::vector<uint8_t> name;
  // Each unit goes low byte first: "A" gives 0x41, 0x00. The length byte above counts units, not
  // bytes, so "AB" has length 2 and takes four bytes.
  for (char16_t c : FName) {
    name.push_back(static_cast<uint8_t>(c));
    name.push_back(static_cast<uint8_t>(c >> 8));
  }
  pxlStream.Write(name, 0, static_cast<int32_t>(name.size()));
  pxlStream.Write(tokens, 0, static_cast<int32_t>(tokens.size()));
}

} // namespace sarvex
