#pragma once
// The loader of Pocket Excel workbooks (".pxl"): a plain byte stream of records, each a one-byte
// id, a body whose size the id and the file's version fix, and for some ids a tail whose size the
// body gives. Every record becomes the BIFF8 body the BIFF8 loader would have read and is placed
// by the same dispatcher, into a temporary workbook that the workbook object then merges into a
// new file: cell, row and column formats are numbered after the formats that file already has.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/formula/ExternSheetList.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/xls/XlsRecordLoader.h"

namespace sarvex {

enum class TPxlVersion : int32_t { Unknown = 0, Version1 = 1, Version2 = 2 };

// The cell formats of a Pocket Excel file, as the merge will number them: after the baseXF
// formats of the target. A number the file does not define reads as the target's first format.
class TPxlXFMap : public TBiff8XFMap {
public:
  TPxlXFMap(TXFRecordList& styleXF, TXFRecordList& cellXF, int32_t baseXF)
      : TBiff8XFMap(styleXF, cellXF), FCellXF(cellXF), FBaseXF(baseXF) {}
  int32_t GetCellXF2007(int32_t pxlXF) const override;

private:
  const TXFRecordList& FCellXF;
  int32_t FBaseXF;
};

class TPxlRecordLoader : public TXlsRecordLoader {
public:
  // The first record id and the format numbers that Pocket Excel files give their own formats.
  static constexpr int32_t FirstFormatNumber = 233;

  // True when the bytes start with a workbook BOF of a Pocket Excel version (fewer than 5 bytes:
  // false).
  static bool CheckHeader(std::span<const uint8_t> bytes);
  // The Pocket Excel colour as a BIFF8 palette index: 128 and above automatic (64).
  static int32_t GetColor(int32_t pxlColor);

  // Over stream (not owned), loading into globals (the temporary workbook's, with a TPxlXFMap);
  // texts of cells go to sst, sheet references of formulas to sheetReferences. fileName names the
  // file in messages; colMult turns version 1 column widths in pixels into 1/256 characters.
  TPxlRecordLoader(TRecordStream& stream, TWorkbookGlobals* globals, TSST* sst, TExternSheetList& sheetReferences,
                   std::u16string fileName, double colMult);

  int32_t Get_GridSize() const override { return 0; }
  void ReadHeader() override;
  bool Get_Eof() override;
  void LoadRecord(TRCX* rcx, bool inGlobals) override;
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override;
  // A Pocket Excel file holds only the workbook globals and worksheets.
  void LoadUnsupportedRecord() override;
  void LoadUnsupportedRecord(TMiscRecordList& list, int32_t& level) override;
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX* rcx) override;
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override;
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override;
  TCell LoadCellForChartRecord(TRCX* rcx) override;
  // Virtual mode: reads forward, skipping records, to the BOF of the sheet.
  void MoveToSheet(int32_t sheetIndex, const TWorkbookGlobals& globals) override;
  void FinishLoading() override {}

  TPxlVersion Get_Version() const { return FVersion; }
  // The fixed body size of a Pocket Excel id in a version, and the BIFF8 id it becomes; -1 and 0
  // for an unknown id.
  static int32_t GetLength(int32_t pxlId, TPxlVersion version);
  static int32_t GetId(int32_t pxlId);

private:
  // One record as read: its Pocket Excel id, the fixed body and the tail.
  struct TPxlRecord {
    int32_t PxlId = 0;
    std::vector<uint8_t> Body;
    std::vector<uint8_t> Tail;
  };
  // Reads the record under the header with its tail, then the next header (or the end).
  TPxlRecord ReadRecord();
  void ReadBytes(std::vector<uint8_t>& into, int64_t count);
  int32_t CharSize() const { return FVersion == TPxlVersion::Version1 ? 1 : 2; }
  int64_t TailSize(int32_t pxlId, const std::vector<uint8_t>& body) const;
  // count characters of data from pos: bytes in code page 1252 (version 1), else UTF-16LE.
  std::u16string ReadString(const std::vector<uint8_t>& data, size_t pos, size_t count) const;
  std::u16string ReadName(const std::vector<uint8_t>& data, size_t count, bool& wide) const;
  // The tokens as BIFF8: the bytes before start, the converted tokens; their size at sizeAt.
  std::vector<uint8_t> ReadBiff5Formula(std::vector<uint8_t> prefix, const std::vector<uint8_t>& tokens, size_t sizeAt);
  void SetVersion(int32_t versionWord);
  // The BIFF8 body of a record; false when it is not placed.
  bool Convert(int32_t biff8Id, TPxlRecord& record, std::vector<uint8_t>& out);
  std::vector<uint8_t> GetXFData(const std::vector<uint8_t>& b) const;

  TRecordStream& FStream;
  int64_t FSize;
  int64_t FPosition;
  TPxlVersion FVersion = TPxlVersion::Unknown;
  int32_t FPxlId = 0;
  TExternSheetList& FSheetReferences;
  int32_t FFormatCounter = FirstFormatNumber;
  std::u16string FFileName;
  double FColMult;
  TWorkbookGlobals* FGlobals;
  // BOF records read so far, the workbook's included.
  int32_t FBofsRead = 0;
  TEncoding FAnsi{1252};
};

} // namespace sarvex
