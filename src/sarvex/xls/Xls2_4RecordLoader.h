#pragma once
// The loader of BIFF2, BIFF3 and BIFF4 worksheets: bare record streams without a compound file,
// one sheet each, holding the workbook's fonts, formats and names with the sheet's records. Each
// record becomes its BIFF8 body; cell formats are rebuilt field by field in the BIFF5 layout the
// cell-format reader knows, and the records of the workbook go to the globals.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sarvex/xls/Xls95RecordLoader.h"

namespace sarvex {

class TXls2_4RecordLoader : public TXls95RecordLoader {
public:
  // The dialect of a bare record stream: 2, 3 or 4 for a worksheet BOF of that version, 4 or 5 for
  // a BOF of the later id (by its version word); 0 when the bytes are not such a worksheet (a
  // workbook, chart or macro sheet, or anything else).
  static int32_t CheckHeader(std::span<const uint8_t> bytes);
  // The most bytes CheckHeader looks at: the first record's header and a body of 6 bytes.
  static constexpr size_t HeaderSize = 10;

  TXls2_4RecordLoader(TRecordStream& dataStream, int32_t version, TWorkbookGlobals* globals, TSST* sst,
                      TEncryptionData* encryption, const TEncoding* encoding);

  bool HasMultipleSheets() const override { return false; }
  // The stream's first BOF reads as the worksheet BOF of the later id.
  void ReadHeader() override;
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override;
  // The globals get their required records and every collected sheet reference.
  void FinishLoading() override;

protected:
  bool Convert(int32_t& id, std::vector<uint8_t>& body, bool inGlobals) override;
  bool ToWorkbook(int32_t id) const override;

private:
  // The XF index of a BIFF2 cell from its attribute bytes, written as the BIFF8 XF word.
  std::vector<uint8_t> Biff2Cell(const std::vector<uint8_t>& body, size_t keepFrom);
  void AddXF(int32_t id, const std::vector<uint8_t>& body);
  // The formats of whole columns: each column with a format above the standard one gets it once
  // loading ends.
  void LoadColumnDefaults(const std::vector<uint8_t>& body);
  void FlushFont();
  // A BIFF2 name stored as the text of a built-in name: true with its one-character code.
  static bool IsNameBuiltIn(std::u16string_view name, char16_t& code);

  TExternSheetInFileList FOwnFileSheets;
  bool FFirstHeader = true;
  // BIFF2 cell formats come as a style and a plain cell format before the file's first one:
  // file XF n is workbook XF n + 2.
  bool FBiff2XFs = false;
  int32_t FIxfe = 0;
  int32_t FFormatCount = 0;
  // A BIFF2 font waits for a FONTCOLOR that may follow it.
  std::vector<uint8_t> FPendingFont;
  // The formats of whole columns, given to the sheet when loading ends.
  struct TColumnDefault {
    TSheet* Sheet;
    int32_t Col;
    int32_t XF;
  };
  std::vector<TColumnDefault> FColumnDefaults;
};

} // namespace sarvex
