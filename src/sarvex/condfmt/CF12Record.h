#pragma once
// The CF12 record (0x087A): one conditional-format rule in the future-record form, which carries
// what a CF record cannot: colour scales, data bars, icon sets, top N filters, priority,
// stop-if-true, the rule template, a differential format with a number format and extended
// colours (DXFN12, shared with TCFExRecord) and an active formula. Reads a record into a stored
// rule and writes a rule as record bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/condfmt/ConditionalFormatDef.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TExcelFile;
class TConditionalFormatRuleDXF;
class TDXFRecord;
class TDXFRecordList;
class TFormatRecordList;
class TFunctionCache;
class INameRecordList;
class IReferences;
class TExcelColor;
class TConditionalFormatValueObjectDXF;
class TRangeValuesList;

// What the BIFF8 formula reader needs for the formulas of a record: names may be null, cache may
// not; references, when given, turns 3-D references of thresholds to this workbook's sheets into
// plain references.
struct TCondFmtFormulaContext {
  INameRecordList* Names = nullptr;
  TFunctionCache* Cache = nullptr;
  const IReferences* References = nullptr;
};

class TCF12Record : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x087A;
  // Fixed bytes of a record besides formulas, DXFN12 and the type-specific block.
  static constexpr int32_t FixedSize = 42;

  explicit TCF12Record(std::vector<uint8_t> data) : TxBaseRecord(RecordId, std::move(data)) {}
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // ---- Reading. A field past the end of the body raises "Invalid conditional format record."
  // (error 33).
  // The rule of one record, or null for a rule type other than 1 to 6. The differential format
  // made for the rule is appended to dxfList and referred to by index; numberFormats receives
  // user number formats (may be null).
  // names and cache read the formulas (names may be null, cache may not); references, when
  // given, turns 3-D references of thresholds to this workbook's sheets into plain references.
  static std::unique_ptr<TConditionalFormatRuleDXF> GetConditionalRule(const TxBaseRecord& record,
                                                                       TDXFRecordList& dxfList,
                                                                       TFormatRecordList* numberFormats,
                                                                       INameRecordList* names, TFunctionCache* cache,
                                                                       const IReferences* references = nullptr);
  static std::unique_ptr<TConditionalFormatRuleDXF> GetConditionalRule(std::span<const uint8_t> data,
                                                                       TDXFRecordList& dxfList,
                                                                       TFormatRecordList* numberFormats,
                                                                       const TCondFmtFormulaContext& context);
  // The type-specific block at pos.
  static void ReadRgbCT(std::span<const uint8_t> data, int32_t& pos, TConditionalFormatRuleDXF& rule,
                        const TCondFmtFormulaContext& context);
  static void ReadColorScaleCFVOs(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                                  TConditionalFormatRuleDXF& rule, const TCondFmtFormulaContext& context);
  static void ReadColorScaleColors(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                                   TConditionalFormatRuleDXF& rule);
  static void ReadIconSetCFVOs(std::span<const uint8_t> data, int32_t& pos, int32_t count,
                               TConditionalFormatRuleDXF& rule, const TCondFmtFormulaContext& context);
  static std::unique_ptr<TConditionalFormatValueObjectDXF> ReadCFVO(std::span<const uint8_t> data, int32_t& pos,
                                                                    const TCondFmtFormulaContext& context);
  static TCfvoType GetCFVOType(int32_t cfvoType);
  static int32_t GetCFVOType(TCfvoType valueType);

  // ---- Writing
  // The body of a CF12 record for rule, or with onlyCalcSize only its size (data left empty).
  // cache builds the standard formulas over the first of ranges, names encodes formulas (may be
  // null), dxfList holds the rule's format (may be null), workbook maps colours to palette
  // indexes (may be null).
  static void ToBiff8(TFunctionCache* cache, const TDXFRecordList* dxfList, TConditionalFormatRuleDXF& rule,
                      const TRangeValuesList* ranges, INameRecordList* names, TExcelFile* workbook,
                      bool onlyCalcSize, int32_t& size, std::vector<uint8_t>& data);
  // 2 for a built-in number format, else the size of the format text block.
  static int32_t CalcNumberFormatSize(TExcelFile* workbook, const TDXFRecord& dxf);
  static int32_t GetBiff12RuleKind(TConditionalFormatKind kind);
  // The type-specific block and its size; with a null data only the size.
  static int32_t WriteRgbCT(INameRecordList* names, const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>* data,
                            int32_t& pos);
  static int32_t WriteRgbColorScale(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                    std::vector<uint8_t>* data, int32_t& pos);
  static int32_t WriteRgbDataBar(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                 std::vector<uint8_t>* data, int32_t& pos);
  static int32_t WriteRgbIconSet(INameRecordList* names, const TConditionalFormatRuleDXF& rule,
                                 std::vector<uint8_t>* data, int32_t& pos);
  static int32_t WriteRgbTopN(const TConditionalFormatRuleDXF& rule, std::vector<uint8_t>* data, int32_t& pos);
  // One item each, advancing pos; with a null data only pos moves.
  static void WriteCFVO(INameRecordList* names, const TConditionalFormatValueObjectDXF& value,
                        std::vector<uint8_t>* data, int32_t& pos);
  static void WriteCFColor(const TExcelColor& color, std::vector<uint8_t>* data, int32_t& pos);
  static void Write32(uint32_t value, std::vector<uint8_t>* data, int32_t& pos);
};

} // namespace sarvex
