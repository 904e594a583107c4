#pragma once
// Helpers of the tests that save encrypted and protected workbooks through TXlsFile: the cells
// a workbook holds, the records of a saved workbook stream as stored, and a plain workbook whose
// structure is protected with a password.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::test {

using TBytes = std::vector<uint8_t>;

inline uint16_t Word(const TBytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
inline uint32_t DWord(const TBytes& b, size_t at) {
  return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}

// Every stored cell, sheet by sheet in row-major order: sheet name, row, column, kind, value.
inline std::vector<std::string> Cells(TXlsFile& xls) {
  std::vector<std::string> cells;
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    const std::string name = morvaine::runtime::Utf16ToUtf8(xls.GetSheetName(sheet));
    for (int32_t row = 1; row <= xls.GetRowCount(sheet); ++row)
      for (int32_t index = 1; index <= xls.ColCountInRow(sheet, row); ++index) {
        int32_t xf = -1;
        const TCellValue value = xls.GetCellValueIndexed(sheet, row, index, xf);
        cells.push_back(name + "!" + std::to_string(row) + ":" + std::to_string(xls.ColFromIndex(sheet, row, index)) +
                        " " + std::to_string(static_cast<int>(value.Kind)) + " " +
                        morvaine::runtime::Utf16ToUtf8(value.ToStringInvariant().Value()));
      }
  }
  return cells;
}

inline TBytes SaveXls(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

// Opens a workbook with the open password given (none: empty).
inline void OpenXls(TXlsFile& xls, const TBytes& file, const std::u16string& password) {
  xls.Protection().Set_OpenPassword(password);
  morvaine::runtime::TReadOnlyMemoryStream in(file);
  xls.Open(in);
}

// The error code and message of a failed open; code 0 when it opened.
struct TOpenResult {
  int32_t Code = 0;
  std::string Message;
};
inline TOpenResult TryOpen(const TBytes& file, const std::u16string& password) {
  TXlsFile xls;
  try {
    OpenXls(xls, file, password);
  } catch (const ESarvexXlsAdapterException& e) {
    return {static_cast<int32_t>(e.ErrorCode()), e.what()};
  }
  return {};
}

inline TBytes WorkbookStream(const TBytes& file) {
  morvaine::runtime::TReadOnlyMemoryStream in(file);
  TOle2File ole(in, false);
  if (!ole.SelectStream(u"Workbook")) return {};
  TBytes stream(static_cast<size_t>(ole.Length()));
  ole.Read(stream.data(), static_cast<int64_t>(stream.size()));
  return stream;
}

// A record of a workbook stream as stored (bodies enciphered where the file enciphers them).
struct TStoredRecord {
  uint16_t Id = 0;
  size_t Offset = 0; // of the header
  TBytes Body;
};
inline std::vector<TStoredRecord> StoredRecords(const TBytes& stream) {
  std::vector<TStoredRecord> records;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t size = Word(stream, pos + 2);
    if (pos + 4 + size > stream.size()) break;
    records.push_back({Word(stream, pos), pos, TBytes(stream.begin() + pos + 4, stream.begin() + pos + 4 + size)});
    pos += 4 + size;
  }
  return records;
}

// The same file with its workbook stream replaced by another of the same length.
inline TBytes WithWorkbookStream(const TBytes& file, const TBytes& stream) {
  morvaine::runtime::TReadOnlyMemoryStream in(file);
  morvaine::runtime::TMemoryStream out;
  TOle2File ole(in);
  ole.PrepareForWrite(out, u"Workbook", {});
  ole.WriteRaw(stream, static_cast<int32_t>(stream.size()));
  ole.FinishStream();
  return {out.Memory().begin(), out.Memory().end()};
}

// A new two-sheet workbook in the clear whose structure is protected with a password (PROTECT 1,
// PASSWORD the password's hash): the kind of file whose save needs the default password.
inline TBytes StructureProtectedWorkbook(std::u16string_view password) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")), -1);
  xls.SetCellValue(2, 1, TCellValue(-42.25), -1);
  xls.SetCellValue(3, 2, TCellValue(std::u16string(u"after")), -1);
  const TBytes plain = SaveXls(xls);
  TBytes stream = WorkbookStream(plain);
  const uint16_t hash = TPasswordHash::CalcHash(password);
  int patched = 0;
  for (const TStoredRecord& r : StoredRecords(stream)) {
    if (r.Id == 0x000A) break; // the globals' EOF
    if ((r.Id == 0x0012 || r.Id == 0x0013) && r.Body.size() == 2) {
      const uint16_t value = r.Id == 0x0012 ? 1 : hash;
      stream[r.Offset + 4] = static_cast<uint8_t>(value);
      stream[r.Offset + 5] = static_cast<uint8_t>(value >> 8);
      ++patched;
    }
  }
  EXPECT_EQ(patched, 2) << "the new workbook has no PROTECT and PASSWORD records";
  return WithWorkbookStream(plain, stream);
}

} // namespace sarvex::test
