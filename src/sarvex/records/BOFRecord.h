#pragma once
// The BOF record that opens every section of a BIFF8 workbook stream, with the constructors of
// the BOF of a new workbook or sheet and the fixed application stamp written into every BOF.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TBOFRecord : public TxBaseRecord {
public:
  static constexpr int32_t Id_BOF = 0x0809;
  static constexpr uint16_t Globals = 0x0005, Worksheet = 0x0010, Chart = 0x0020, MacroSheet = 0x0040;
  static constexpr int32_t BodySize = 16;

  // A BOF read from a BIFF8 stream: anything but version 0x0600 is refused.
  TBOFRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TBOFRecord(int32_t id, std::vector<uint8_t> data);

  static std::unique_ptr<TBOFRecord> CreateFromBiff5(std::span<const uint8_t> body);
  static std::unique_ptr<TBOFRecord> CreateSheetFromBiff2_4();
  static std::unique_ptr<TBOFRecord> CreateEmptyWorkbook(int32_t lastEdited, int32_t rupBuild);
  static std::unique_ptr<TBOFRecord> CreateEmptyWorksheet(int32_t sheetType);

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel BOF (version 0x010F); only globals and worksheets have one.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  uint16_t Get_BOFType() const { return GetWord(2); }
  // The application version that last saved the file, from byte 13.
  TExcelFileFormat BiffFileFormat() const;

private:
  struct TTemplate {};
  explicit TBOFRecord(TTemplate);
};

} // namespace sarvex
