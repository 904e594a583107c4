#pragma once
// The "chart" element of an XLSX chart part, kept as a tree of XML element records and written
// back as it was read. Only four things in it are understood: formulas ("f"), which follow cell
// and sheet edits like cell formulas; number and string references ("numRef", "strRef"), whose
// caches are computed again from the cells when this workbook holds them; and pictures ("blip"),
// carried through the drawing reader and writer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

class IFormulaGlobals;
class TDeletedRanges;
class TExcelFile;
class TFormulaBounds;
class TOpenXmlReader;
class TOpenXmlWriter;
class TParsedTokenList;
class TSheetInfo;
class TXlsxChartFormulaRecord;
class TXlsxDrawingWriter;
struct TPendingStructRef;
struct TXlsCellRange;

class TCoreXChartLoadData : public TSarvexObject {};

// The context of one load or copy of a chart's records.
class TXChartLoadData : public TCoreXChartLoadData {
public:
  // The workbook the formulas are parsed for; null for a copy.
  TExcelFile* Workbook = nullptr;
  // The 1-based sheet that holds the chart: the sheet of its formulas.
  int32_t SheetIndex = -1;
  // Every formula record made by this load or copy, in order; the records' tree owns them.
  std::vector<TXlsxChartFormulaRecord*> FormulaList;
  // Structured references met before their tables are known (null: none are collected).
  std::vector<TPendingStructRef>* StructRefs = nullptr;
};

// The context of one write.
class TXChartSaveData : public TSarvexObject {
public:
  // The workbook's formula context: formula text and, through its workbook, the cells, their
  // formats and the 1904 date setting.
  const IFormulaGlobals* FormulaContext = nullptr;
  // Writes pictures; may be null for a chart without pictures.
  TXlsxDrawingWriter* DrawingWriter = nullptr;
  // The 1-based sheet that holds the chart, with which values are computed.
  int32_t SheetIndex = 1;

  TExcelFile* Workbook() const;
};

// One XML element of the chart tree.
class TXlsxChartRecord : public TSarvexObject {
public:
  TXlsxChartRecord();
  ~TXlsxChartRecord() override;

  // The record for the child element the reader stands on, loaded; null when the child is
  // consumed without becoming a child.
  virtual std::unique_ptr<TXlsxChartRecord> LoadRecord(TOpenXmlReader& reader, TXChartLoadData& loadData);
  // Fills this record from the element the reader stands on; the reader ends after it.
  virtual void LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData);
  virtual void SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const;
  // What is written after the element's own text and before its children; nothing here.
  virtual void SaveExtra(TOpenXmlWriter& writer, TXChartSaveData& saveData) const;
  // A deep copy; the formulas it holds join the load data's list.
  virtual std::unique_ptr<TXlsxChartRecord> Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const;

  std::u16string LocalName;
  // The element's text, kept only when it has no child elements.
  std::u16string Value;
  std::u16string Namespace;
  std::u16string Prefix;
  // In document order; namespace declarations are not among them.
  std::vector<TXlsxAttribute> Attributes;
  std::vector<std::unique_ptr<TXlsxChartRecord>> Children;
  // The hyperlink targets of attributes holding a relationship id, by attribute position: the
  // part written gets a relationship of its own for each. A relationship of another kind (its
  // part is not kept) is left out of Attributes on reading, with a trace entry.
  struct TLink {
    size_t Attribute = 0;
    std::u16string Target;
  };
  std::vector<TLink> Links;

protected:
  // Resolves the relationship ids among Attributes (see Links).
  void ReadLinks(TOpenXmlReader& reader);
  // The element's name, text and attributes, and copies of its children, into copy.
  void CopyTo(TXlsxChartRecord& copy, TXChartLoadData& loadData, TSheetInfo* sheetInfo) const;
};

// A formula ("f"): its text parsed into tokens, printed again when written.
class TXlsxChartFormulaRecord : public TXlsxChartRecord {
public:
  TXlsxChartFormulaRecord();
  ~TXlsxChartFormulaRecord() override;

  // Parses the element's text for the load data's workbook and sheet; the parser's errors end
  // the load. An empty element gives no tokens.
  void LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData) override;
  // "c:f" with the formula's text (no "=").
  void SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const override;
  std::unique_ptr<TXlsxChartRecord> Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const override;

  // The formula text as written, without "=".
  std::u16string FormulaText(const IFormulaGlobals* formulaContext) const;

  // Reference edits; a token the adjusters cannot follow raises "Error in Chart formula".
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // A 3-D reference or an external name, as for the linked data of BIFF8 charts.
  bool HasExternRefs() const;
  // Inserted or deleted rows and columns, or with copy offsets cells copied.
  void ArrangeTokensInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                int32_t copyRowOffset, int32_t copyColOffset, TSheetInfo& sheetInfo);
  void ArrangeTokensMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);

  std::unique_ptr<TParsedTokenList> Tokens;
  // The area the references covered after the last adjustment; null until the first one.
  std::unique_ptr<TFormulaBounds> Bounds;
};

// A number or string reference ("numRef", "strRef"): its formula and the cache computed from it.
class TXlsxChartStrNumRefRecord : public TXlsxChartRecord {
public:
  explicit TXlsxChartStrNumRefRecord(bool isNumeric);
  ~TXlsxChartStrNumRefRecord() override;

  // "f" becomes Formula, the cache is kept aside, anything else is a child kept as read.
  std::unique_ptr<TXlsxChartRecord> LoadRecord(TOpenXmlReader& reader, TXChartLoadData& loadData) override;
  // The formula, then the cache: computed from this workbook's cells when the formula is made of
  // references to them, else the cache as it was read.
  void SaveExtra(TOpenXmlWriter& writer, TXChartSaveData& saveData) const override;
  std::unique_ptr<TXlsxChartRecord> Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const override;

  // "numCache" or "strCache".
  std::u16string_view CacheName() const { return IsNumeric ? u"numCache" : u"strCache"; }
  // The text of one cache point; false when the value has no point (empty, or a text or error
  // in a numeric cache, which readers take only numbers in).
  bool DataPoint(const TCellValue& value, std::u16string& text) const;

  // Owned; not among Children. Null for a reference without formula.
  std::unique_ptr<TXlsxChartFormulaRecord> Formula;
  bool IsNumeric;
  // The cache as read, written back when the values cannot be computed here (another workbook,
  // a formula that is no plain reference); null when there was none.
  std::unique_ptr<TXlsxChartRecord> KeptCache;
};

// A DrawingML picture ("blip"), read and written by the drawing reader and writer.
class TXlsxChartBlipRecord : public TXlsxChartRecord {
public:
  TXlsxChartBlipRecord();
  ~TXlsxChartBlipRecord() override;

  void LoadFromStream(TOpenXmlReader& reader, TXChartLoadData& loadData) override;
  // Nothing without a blip; a blip without a drawing writer raises the internal error.
  void SaveToStream(TOpenXmlWriter& writer, TXChartSaveData& saveData) const override;
  std::unique_ptr<TXlsxChartRecord> Clone(TXChartLoadData& loadData, TSheetInfo* sheetInfo) const override;

  IBlipPtr Blip;
};

// The "chart" element of a chart part, with every formula inside it.
class TXlsxChart : public TSarvexObject {
public:
  TXlsxChart();
  ~TXlsxChart() override;

  // Reads the "chart" element the reader stands on; sheetIndex is the 1-based sheet of its
  // formulas, structRefs (may be null) collects structured references met before their tables.
  // The collected entries point into this chart's tokens: the chart itself, not a copy, must
  // live until the loader completes them.
  void LoadFromStream(TOpenXmlReader& reader, TExcelFile* workbook, int32_t sheetIndex,
                      std::vector<TPendingStructRef>* structRefs);
  // Writes Root (nothing without one); sheetIndex is the 1-based sheet the values are computed
  // for.
  void SaveToStream(TOpenXmlWriter& writer, const IFormulaGlobals* formulaContext,
                    TXlsxDrawingWriter* drawingWriter, int32_t sheetIndex) const;
  // A deep copy for the destination of sheetInfo (null: the same workbook).
  std::unique_ptr<TXlsxChart> Clone(TSheetInfo* sheetInfo) const;

  // Each runs on every formula in Formulas, in order.
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  bool HasExternRefs() const;

  std::unique_ptr<TXlsxChartRecord> Root;
  // Every formula record inside Root, in the order read or copied; Root owns them.
  std::vector<TXlsxChartFormulaRecord*> Formulas;
};

} // namespace sarvex
