#pragma once
// The CFEX record (0x087B), which extends a rule of a CONDFMT block: in its first form with the
// rule's priority, stop-if-true, template and an extended differential format (DXFN12); in its
// second form it only announces that the CF12 record after it joins a CONDFMT. Also the DXFN12
// block, which CF12 records share: a DXFN block followed by the XFExtNoFRT properties that carry
// theme and tinted colours, gradients, the font scheme and the indentation.
#include <cstdint>
#include <span>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TExcelFile;
class TDXFRecord;
class TDXFRecordList;
class TFormatRecordList;
class TConditionalFormatRuleDXF;
class TExcelRange;

class TCFExRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x087B;
  // Bytes of a second-form record.
  static constexpr int32_t CF12FormSize = 18;
  // Bytes of an empty DXFN12: cbdxf 0 and the reserved word.
  static constexpr int32_t EmptyDXFNSize = 6;

  explicit TCFExRecord(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // nID of the CONDFMT the record belongs to.
  int32_t NID() const { return GetWord(16); }
  bool IsCF12() const { return GetCardinal(12) != 0; }
  // The position of the extended CF record in its CONDFMT; -1 for the second form.
  int32_t CFPos() const { return IsCF12() ? -1 : GetWord(18); }

  // Applies a first-form record to the rule its CF record produced: operator, priority,
  // stop-if-true, the DXFN12 and the template. A field past the end of the body raises "Invalid
  // conditional format record." (error 33).
  static void UpdateDXF(const TxBaseRecord& record, TConditionalFormatRuleDXF& rule, TDXFRecordList& dxfList,
                        TFormatRecordList* numberFormats);
  // Reads a DXFN12 at pos into the rule's differential format (skipped when the rule has none in
  // dxfList) and leaves pos after the block. The blocks must lie within the DXFN12.
  static void ReadDXF(TFormatRecordList* numberFormats, std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule,
                      TDXFRecordList& dxfList, int32_t& pos);
  // Applies the template id and the parameters at paramsPos to a rule just read. A template that
  // names a colour scale, data bar or icon set the rule has no definition for leaves the kind.
  static void ApplyTemplate(std::span<const uint8_t> data, TConditionalFormatRuleDXF& rule, int32_t templateId,
                            int32_t paramsPos);
  // Reads a DXFN12 at pos into dxf (null: the block is skipped) and leaves pos after the block.
  static void ReadDXFN12(TFormatRecordList* numberFormats, std::span<const uint8_t> data, int32_t& pos,
                         TDXFRecord* dxf);
  // The XFExtNoFRT block at pos, which ends by end. A property shorter than its header or past
  // end stops the block with a trace entry; what was read stays. pos ends at end.
  static void ReadXFExtNoFRT(std::span<const uint8_t> data, int32_t& pos, int32_t end, TDXFRecord& dxf);
  // One property; false (pos unchanged) when it is shorter than its header or runs past end.
  static bool ReadDXFProp(std::span<const uint8_t> data, int32_t& pos, int32_t end, TDXFRecord& dxf);

  // The body of a CFEX record, or with onlyCalcSize only its size (data left empty). bounds is
  // the format's bounding range (0-based); icf the rule's position among the CF records of its
  // CONDFMT (first form only).
  static void ToBiff8(TExcelFile* workbook, const TDXFRecordList* dxfList, const TConditionalFormatRuleDXF& rule,
                      const TExcelRange& bounds, bool onlyCalcSize, bool isCF12, int32_t nID, int32_t icf,
                      int32_t& size, std::vector<uint8_t>& data);
  // The size of a DXFN12 whose DXFN blocks take blocksSize bytes (dxf may be null).
  static int32_t CalcDFXNSize(const TDXFRecord* dxf, int32_t blocksSize);
  // Writes a DXFN12 of dxfnSize bytes (from CalcDFXNSize) at pos; returns the position after it.
  static int32_t WriteDXFN(TExcelFile* workbook, const TDXFRecord* dxf, bool includeNumberFormat, int32_t pos,
                           std::vector<uint8_t>& data, int32_t dxfnSize, bool hasFill, bool hasBorder, bool hasFont);
  // Writes the XFExtNoFRT block of the format at pos (nothing with a null data) and returns its
  // size; 0 when the format needs no extension property.
  static int32_t SaveXFExt(std::vector<uint8_t>* data, int32_t pos, const TDXFRecord& dxf);
};

} // namespace sarvex
