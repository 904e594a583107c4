#pragma once
// One cell format (XF) as the workbook keeps it: indexes into the shared font, number-format,
// border and fill tables plus alignment, protection and the link to its parent style. Converts
// to and from the self-contained TVevFormat, reads BIFF8 and BIFF5 XF bodies, writes the BIFF8
// body and the XFEXT extension that carries full colours, gradients, font schemes and indents.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/CondFmtApplyFill.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/styles/VevCellAlignment.h"

namespace sarvex {

class TExcelFile;
class TFontRecordList;
class TFormatRecordList;
class TStyleRecordList;
class TBorderList;
class TPatternList;
class TXFRecordList;
class TXFRecord;
class TXFExtRecord;
class TBiff8XFMap;
class TUsedColorDictionary;

// The format store of a workbook's globals as cell formats reach it; none of it is owned here.
struct TXFGlobals {
  TExcelFile* Workbook = nullptr;
  TFontRecordList* Fonts = nullptr;
  TFormatRecordList* Formats = nullptr;
  TStyleRecordList* Styles = nullptr;
  TBorderList* Borders = nullptr;
  TPatternList* Patterns = nullptr;
  TXFRecordList* StyleXF = nullptr;
  TXFRecordList* CellXF = nullptr;
  // 1: no extension records are written, and loaded ones are not applied.
  int32_t XlsBiffVersion = 0;

  // Appends a style format and returns its index.
  int32_t AddStyleFormat(std::unique_ptr<TXFRecord> record);
};

class TXFRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x00E0;
  static constexpr int32_t XFExtId = 0x087D;
  static constexpr int32_t StyleParent = 0xFFF;
  static constexpr int32_t MaxXFExtIndent = 250;
  static const std::array<uint8_t, 20> DefaultOutlineBody;

  // A BIFF8 (20 bytes) or BIFF5 (16 bytes) body; borders and fill go to the lists. Without a
  // map the parent is kept as the file's value.
  static std::unique_ptr<TXFRecord> LoadFromBiff8(std::span<const uint8_t> body, TBorderList& borders,
                                                  TPatternList& patterns, const TBiff8XFMap* map);
  static std::unique_ptr<TXFRecord> LoadFromBiff5(std::span<const uint8_t> body, TBorderList& borders,
                                                  TPatternList& patterns, const TBiff8XFMap* map);
  // From an API value: fonts, number formats, borders, fills and (on demand) built-in styles are
  // added to the store.
  TXFRecord(const TVevFormat& format, bool replaceFont0, TXFGlobals& globals, bool createMissingStyle);
  // Every field, the colour caches included; the kept XML as a copy of its own.
  TXFRecord(const TXFRecord& other);
  TXFRecord& operator=(const TXFRecord&) = delete;
  // The form of the XLSX reader.
  TXFRecord(int32_t fontIndex, int32_t formatIndex, int32_t patternIndex, int32_t borderIndex, bool isStyle,
            int32_t parent, THVevAlignment hAlignment, TVVevAlignment vAlignment, bool locked, bool hidden,
            bool wrapText, bool shrinkToFit, bool quotePrefix, uint8_t rotation, TVevReadingOrder readOrder,
            uint8_t indent, bool pivotButton, const TLinkedStyle& linkedStyle);

  void Init(int32_t id);

  TVevFormat VevFormat(const TStyleRecordList& styles, const TFontRecordList& fonts, const TFormatRecordList& formats,
                       const TBorderList& borders, const TPatternList& patterns) const;
  int32_t GetActualFontIndex(const TFontRecordList& fonts) const;

  THVevAlignment HAlignment() const { return Alignment.HAlignment; }
  TVVevAlignment VAlignment() const { return Alignment.VAlignment; }
  uint8_t Rotation() const { return Alignment.Rotation; }
  bool WrapText() const { return Alignment.WrapText; }
  uint8_t Indent() const { return Alignment.Indent; }
  bool JustLast() const { return Alignment.JustLast; }
  bool ShrinkToFit() const { return Alignment.ShrinkToFit; }
  TVevReadingOrder IReadOrder() const { return Alignment.ReadingOrder; }
  bool Locked() const { return Protection.Locked; }
  bool Hidden() const { return Protection.Hidden; }
  bool Get_WillWrap() const;
  bool Wraps(THVevAlignment alignment) const;

  // The 20-byte BIFF8 body; styleMap gives the BIFF8 position of each style format.
  std::vector<uint8_t> SaveToBiff8(TExcelFile* workbook, const TXFGlobals* globals,
                                   std::span<const int32_t> styleMap) const;
  void SaveToStream(IDataStream& dataStream, TExcelFile* workbook, const TXFGlobals* globals, uint32_t& crc,
                    std::span<const int32_t> styleMap) const;
  static void SaveDefaultOutline(IDataStream& dataStream, uint32_t& crc);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return Id; }
  // Cell formats are written only through the table writer of their list.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel XF (id 0xE0): font, Pocket Excel format number, protection, alignment, border
  // presence and colours, fill colour; the formats, borders and fills come from saveData.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override { return 24; }
  int32_t TotalSizeNoHeaders() const override { return 20; }

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  void InvalidateCachedHashCode() { CachedHash = 0; }

  void MergeWithParentStyle(const TXFRecord& parent);
  void MoveBordersAndPatternsToOtherFile(const TBorderList& sourceBorders, const TPatternList& sourcePatterns,
                                         TBorderList& destBorders, TPatternList& destPatterns);
  // The new style-format index of a built-in style created for the name; 0 for other names.
  static int32_t AddBuiltIntStyle(TXFGlobals& globals, std::u16string_view name);
  // Marks the palette positions of the indexed colours this format uses and, with a
  // dictionary, adds every colour it uses (its ARGB value in the workbook; flagged when indexed).
  void FillUsedColors(std::vector<bool>& used, const TFontRecordList& fonts, const TBorderList& borders,
                      const TPatternList& patterns, TUsedColorDictionary* colors = nullptr,
                      TExcelFile* workbook = nullptr) const;
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> content) {
    TFutureStorage::Add(FutureStorage, std::move(content));
  }
  static TAutomaticColor GetDefaultFgAutoColor(TVevPatternStyle pattern);
  static TAutomaticColor GetDefaultBgAutoColor(TVevPatternStyle pattern);

  // --- the XFEXT extension ---
  bool NeedsXFExt(const TXFGlobals& globals) const;
  static bool SpecialColor(const TExcelColor& color);
  static void CheckSpecialColor(const TExcelColor& color, int32_t& length, int32_t& count);
  int32_t XFExtLen(const TXFGlobals& globals, int32_t& count) const;
  static int32_t XFExtLen(const TVevFillPattern& fill, const TVevBorders& borders, const TExcelColor& fontColor,
                          int32_t& count, bool applyIndent, bool applyScheme, bool applyFontColor,
                          const TVevApplyBorders& applyBorders, const TCondFmtApplyFill& applyFill, int32_t indent,
                          TFontScheme scheme);
  static int32_t CalcGradientLength(const IExcelGradient* gradient);
  void SaveXFExt(int32_t xf, IDataStream& dataStream, const TXFGlobals& globals) const;
  static void SaveXFExt(int32_t xf, IDataStream& dataStream, const TVevFillPattern& fill, const TVevBorders& borders,
                        const TExcelColor& fontColor, bool applyIndent, bool applyScheme, bool applyFontColor,
                        const TVevApplyBorders& applyBorders, const TCondFmtApplyFill& applyFill, bool writeHeader,
                        int32_t indent, TFontScheme scheme);
  static void WriteSpecialColor(IDataStream& dataStream, int32_t type, const TExcelColor& color);
  static void WriteNTint(IDataStream& dataStream, const TExcelColor& color);
  // The tint as the signed 16-bit word of the extension records.
  static int16_t TintWord(double tint);
  static void WriteGradient(IDataStream& dataStream, const IExcelGradient& gradient);
  static void WriteSpecialFont(IDataStream& dataStream, TFontScheme scheme);
  static void WriteSpecialIdent(IDataStream& dataStream, int32_t indent);
  // Applies a loaded extension. A property shorter than its header or running past the record
  // ends the walk with a trace entry; what was applied before it stays.
  void AddExt(const TXFExtRecord& ext, TXFGlobals& globals);
  static void CacheTrueColor(const TExcelColor& present, TExcelFile* workbook, TColorIndexCache& cache,
                             const TExcelColor& newColor);

  int32_t Id = RecordId;
  int32_t FontIndex = 0;
  int32_t BorderIndex = 0;
  int32_t PatternIndex = 0;
  int32_t FormatIndex = 0;
  bool QuotePrefix = false;
  bool PivotButton = false;
  TLinkedStyle LinkedStyle;
  bool IsStyle = false;
  int32_t Parent = 0;
  mutable int32_t CachedHash = 0;
  mutable TColorIndexCache FgColorCache, BgColorCache, LeftColorCache, TopColorCache, RightColorCache, BottomColorCache,
      DiagonalColorCache;
  TVevCellAlignment Alignment;
  TVevProtection Protection;
  // XML of the XLSX element kept for writing back; none when there is none.
  std::unique_ptr<TFutureStorage> FutureStorage;

private:
  TXFRecord() { Init(RecordId); }
  void ReadParent(int32_t fileParent, const TBiff8XFMap* map);
};

} // namespace sarvex
