#pragma once
// The BIFF8 records of the classic conditional formats: the CONDFMT header (and its CONDFMT12
// form behind a future-record header) naming the ranges, and the CF record holding one rule's
// condition and its differential format. The DXFN block reader and writer here are shared with
// the CF12 and CFEX records. Bytes are read within the record only: a field past its end raises
// "Invalid conditional format record." (error 33).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class INameRecordList;
class TConditionalFormatRuleDXF;
class TDXFRecord;
class TDXFRecordList;
class TExcelFile;
class TExcelRange;
class TFormatRecordList;
class TFunctionCache;
class TRangeValuesList;

class TCondFmtRecord : public TxBaseRecord {
public:
  static constexpr int32_t CondFmtId = 0x01B0;
  static constexpr int32_t CondFmt12Id = 0x0879;
  // The future-record header in front of the CONDFMT structure of a CONDFMT12.
  static constexpr int32_t FutureHeaderSize = 12;

  // headerOffset: 0 for CONDFMT, FutureHeaderSize for CONDFMT12.
  TCondFmtRecord(int32_t id, std::vector<uint8_t> data, int32_t headerOffset);
  ~TCondFmtRecord() override;

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // The identifier of the format within its sheet.
  int32_t NID() const;
  // The ranges of the sqref field (0-based); the caller owns the list.
  std::unique_ptr<TRangeValuesList> GetRanges();

  int32_t HeaderOffset;
};

class TCFRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x01B1;
  // The DXFN flags of a rule without a differential format.
  static constexpr uint32_t NoFormatFlags = 0x803F3FFF;
  // The two flag words in front of the DXFN blocks, and the fixed block sizes.
  static constexpr int32_t DxfnHeaderSize = 6;
  static constexpr int32_t FontBlockSize = 118;
  static constexpr int32_t AlignmentBlockSize = 8;
  static constexpr int32_t BorderBlockSize = 8;
  static constexpr int32_t PatternBlockSize = 4;
  static constexpr int32_t ProtectionBlockSize = 2;

  TCFRecord(int32_t id, std::vector<uint8_t> data);
  ~TCFRecord() override;

  // ---- Fields of a CF body
  static int32_t CfType(std::span<const uint8_t> data);
  static int32_t Op(std::span<const uint8_t> data);
  static int32_t Cce1(std::span<const uint8_t> data);
  static int32_t Cce2(std::span<const uint8_t> data);

  // ---- The DXFN flag word at pos and the presence bits of its blocks
  static uint32_t OptionFlags(std::span<const uint8_t> data, int32_t pos);
  static bool HasNumericFormatBlock(std::span<const uint8_t> data, int32_t pos);
  static bool HasFontBlock(std::span<const uint8_t> data, int32_t pos);
  static bool HasAlignmentBlock(std::span<const uint8_t> data, int32_t pos);
  static bool HasBorderBlock(std::span<const uint8_t> data, int32_t pos);
  static bool HasPatternBlock(std::span<const uint8_t> data, int32_t pos);
  static bool HasProtectionBlock(std::span<const uint8_t> data, int32_t pos);

  // ---- Reading
  // The rule of one CF record. Its differential format is appended to dxfList and the rule
  // refers to it by index. numberFormats receives user number formats (may be null); names and
  // cache read the formulas (names may be null, cache may not).
  static std::unique_ptr<TConditionalFormatRuleDXF> GetConditionalRule(const TxBaseRecord& record,
                                                                        TDXFRecordList& dxfList,
                                                                        TFormatRecordList* numberFormats,
                                                                        INameRecordList* names,
                                                                        TFunctionCache* cache);
  // A new differential format read from the DXFN block at pos; pos moves past the block.
  static std::unique_ptr<TDXFRecord> CreateConditionalFormatDef(TFormatRecordList* numberFormats,
                                                                std::span<const uint8_t> data, int32_t& pos);
  // Reads the DXFN block at pos into dxf and moves pos past it.
  static void ModifyDXF(TFormatRecordList* numberFormats, std::span<const uint8_t> data, int32_t& pos,
                        TDXFRecord& dxf);
  // One block each, at pos, under the block's flag words; each moves pos past its block.
  static void LoadNumericFormatBlock(TFormatRecordList* numberFormats, std::span<const uint8_t> data, int32_t& pos,
                                     uint32_t flags, uint32_t flags2, TDXFRecord& dxf);
  static void LoadFontBlock(std::span<const uint8_t> data, int32_t& pos, TDXFRecord& dxf);
  static void LoadAlignmentBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, uint32_t flags2,
                                 TDXFRecord& dxf);
  static void LoadBorderBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf);
  static void LoadPatternBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf);
  static void LoadProtectionBlock(std::span<const uint8_t> data, int32_t& pos, uint32_t flags, TDXFRecord& dxf);

  // ---- Writing
  // The body of a CF record for rule, or with onlyCalcSize only its size (data left empty).
  // cache builds the standard formulas, names encodes them (may be null), dxfList holds the
  // rule's format (may be null) and workbook maps colours to palette indexes (may be null).
  // ranges are the format's ranges; the standard formulas are built over the first one.
  static void ToBiff8(TFunctionCache* cache, const TDXFRecordList* dxfList, TConditionalFormatRuleDXF& rule,
                      const TRangeValuesList* ranges, INameRecordList* names, TExcelFile* workbook,
                      bool onlyCalcSize, int32_t& size, std::vector<uint8_t>& data);
  // Writes a DXFN block at pos (growing data when it is too short) and returns the position
  // after it. dxf may be null: then only the flag words are written.
  static int32_t SaveBiff8Format(TExcelFile* workbook, const TDXFRecord* dxf, bool includeNumberFormat, int32_t pos,
                                 std::vector<uint8_t>& data, bool hasFill, bool hasBorder, bool hasFont);
  // The bytes SaveBiff8Format writes for the same arguments.
  static int32_t DxfnSize(const TDXFRecord* dxf, bool includeNumberFormat, bool hasFill, bool hasBorder,
                          bool hasFont);
  // The 32-bit DXFN flag word for a differential format (null: none).
  static uint32_t GetOptionFlags(const TDXFRecord* dxf, bool includeNumberFormat);
  // Whether the dxf's number format is the built-in one its id stands for.
  static bool IsBuiltInFormatID(const TDXFRecord& dxf);
  // Which blocks a differential format asks for: font, border, pattern.
  static bool WantsFontBlock(const TDXFRecord* dxf);
  static bool WantsBorderBlock(const TDXFRecord* dxf);
  static bool WantsPatternBlock(const TDXFRecord* dxf);
  // The rule's differential format when its index is valid in dxfList, else null.
  static const TDXFRecord* RuleDxf(const TDXFRecordList* dxfList, const TConditionalFormatRuleDXF& rule);
};

} // namespace sarvex
