#pragma once
// A formula cell: the record behind a cell entry whose value is a formula. It holds the tokens,
// the cached result of the last calculation, the option flags of the FORMULA record, and the
// ARRAY or TABLE record when the cell is the first cell of an array formula or a data table. It
// keeps its own row and column and is linked into the sheet's formula cache.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "sarvex/core/Formula.h"
#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/records/StringRecord.h"
#include "sarvex/records/TableRecord.h"
#include "sarvex/workbook/ArrayRecord.h"

namespace sarvex {

class TWorkbookGlobals;
class TSheetInfo;
class TDeletedRanges;
class TFormulaCache;
class ICellList;

// The BIFF8 form of stored formulas, read and written with the names and sheet references of
// a workbook's globals (globals may be null: then the formula may hold no names).
struct TFormulaBiff8 {
  // Tokens from data[start .. start + length) and the extra data after them, as seen from the
  // 0-based cell (row, col); relative reads a shared formula. Tokens that do not fit the data
  // make the file invalid.
  static std::unique_ptr<TParsedTokenList> Read(TWorkbookGlobals* globals, int32_t row, int32_t col,
                                                std::span<const uint8_t> data, int32_t start, int32_t length,
                                                bool relative, bool& hasSubtotal, bool& hasAggregate);
  // The bytes of tokens and extra data (the length word not included).
  static int32_t Size(TParsedTokenList& tokens);
  // The length word, the tokens and the extra data of a formula in the 0-based row (structured
  // references written as the areas they denote there).
  static void Write(TWorkbookGlobals* globals, IDataStream& dataStream, TParsedTokenList& tokens, int32_t row);
};

class TFormulaRecord : public TCellRecord {
public:
  // A formula for the cell store, the XLSX reader and virtual mode. The record takes tokens;
  // arrayTokens, when given, become the ARRAY record over arrayRange with arrayOptions. The
  // cached result is the formula's result, stored as a result is stored. Such a formula counts
  // as calculated: its result came with it.
  static std::unique_ptr<TFormulaRecord> Create(int32_t row, int32_t col, const TXlsCellRange& arrayRange,
                                                std::unique_ptr<TParsedTokenList> tokens,
                                                std::unique_ptr<TParsedTokenList> arrayTokens,
                                                const TFormula& formula, int32_t optionFlags, bool dates1904,
                                                int32_t arrayOptions, bool bx);
  // From the body of a FORMULA record; tokens that do not fit the body make the file invalid.
  static std::unique_ptr<TFormulaRecord> CreateFromBiff8(TWorkbookGlobals* globals, std::span<const uint8_t> data);
  // From an older FORMULA record (0x0406 and its BIFF2-5 forms) that its loader has rewritten
  // into the BIFF8 layout.
  static std::unique_ptr<TFormulaRecord> CreateFromFakeBiff4(TWorkbookGlobals* globals,
                                                             std::span<const uint8_t> data);
  ~TFormulaRecord() override;

  // The copy has its own tokens, no result, copies of the ARRAY and TABLE records and is not
  // calculated; it belongs to no formula cache.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  int32_t Get_GetId() const override { return 0x0006; }
  int32_t CellType() const override { return 3; }
  // After the row, column and XF the cell entry wrote: the result, the options, chn, the tokens,
  // then the ARRAY, TABLE and STRING records the formula carries.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // The plain-record form has no Pocket Excel layout: it raises the internal error.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  // The cell in Pocket Excel: the formula with its tokens in the older form, or, when they have
  // no such form, its cached result as a plain value cell (nothing for an empty result), with a
  // trace entry naming the cell.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, int32_t col, int32_t xf, TPxlSaveData& saveData) const;
  // The FORMULA record and what it carries, so the store can plan the stream.
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;
  bool Get_AllowCopyOnOnlyFormula() const override { return true; }
  int32_t GetPxlId() const override { return 6; }
  // The formula with its cached result; without a cell list the text is not built.
  TCellValue GetValue(TExcelFile* workbook) const override;
  // The formula text (with "=", A1 or R1C1 as asked; empty when only values are asked), the
  // cached result and the span of the array or table the cell belongs to.
  TCellValue GetValue(const ICellList* cells, bool r1c1, bool valuesOnly) const;
  double GetNumericValue(int32_t& kind, int32_t& err) const override;
  void SaveToXlsx(IXlsxCellOutput& output, int32_t row, bool dates1904, const ICellList* cells) const override;
  // The text of the XLSX "f" element: the array's formula for the first cell of an array,
  // nothing for a what-if table or a member of either, else the formula's.
  std::u16string XlsxText(const ICellList* cells) const;

  TParsedTokenList* GetData() const { return Tokens.get(); }
  std::unique_ptr<TParsedTokenList> CloneData() const;
  // Whether the tokens are exactly one array or shared-formula pointer; key is (row << 32) + col
  // of the cell it points at.
  bool IsExp(uint64_t& key) const;
  // Turns a member of a shared formula into an ordinary formula with a copy of the shared
  // tokens fixed for this cell.
  void MixShared(const TParsedTokenList& sharedTokens, int32_t row);
  void MixShared(const TParsedTokenList& sharedTokens, int32_t row, int32_t col);
  void FindSubtotal();

  // Cell moves and copies on this formula's sheet: the stored position follows, and so do the
  // ARRAY and TABLE records. A position leaving the sheet raises "too many rows" or "too many
  // columns".
  void ArrangeInsertRange(int32_t row, const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeInsertSheet(TSheetInfo& sheetInfo);
  // Marks the defined names the tokens use, or renumbers them once names are deleted.
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // A copy placed rowOffset and colOffset away: the tokens follow through the copy context (into
  // another workbook too), then the records that carry positions and the own position.
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) override;

  // Results.
  void ClearResult();
  void ClearChn();
  void SetFormulaValue(std::u16string text) { Result = TSingleFormulaValue(std::move(text)); }
  // Stores a result by its kind: empty becomes 0, a formula 0, an unknown kind #N/A.
  void SetFormulaResult(const TCellValue& value, bool dates1904);
  // The same under the workbook's options: numbers rounded to their displayed precision when
  // the workbook asks for it, NaN and infinities stored as #NUM!. sheetIndex is 1-based.
  void SetFormulaResult(const TCellValue& value, bool dates1904, int32_t sheetIndex, TExcelFile* workbook);
  // A number rounded to the decimals the cell's number format shows (percent signs count two);
  // a format without a section for it gives the text "###################".
  TCellValue TrimPrecisionAsDisplayed(const TCellValue& value, TExcelFile* workbook, int32_t sheetIndex) const;
  // There is no calculation engine: recalculating keeps the cached result and marks it current.
  void Recalc();
  // What-if mode: results and the two flags go to what-if data identified by the three keys
  // while the first two are positive; otherwise the data is dropped (normal mode).
  void SetWhatIf(int32_t key1, int32_t key2, int32_t key3);
  void SetWhatIfFormulaResult(const TCellValue& value, bool dates1904);
  void SetWhatIfFormulaResult(const TCellValue& value, bool dates1904, int32_t sheetIndex, TExcelFile* workbook);
  // The what-if result while what-if data exists, else the stored result.
  TSingleFormulaValue Get_WhatIfFormulaValue() const;
  bool Get_IsRecalculated() const;
  void Set_IsRecalculated(bool value);
  bool Get_IsRecalculating() const;
  void Set_IsRecalculating(bool value);
  // The single value of a result, or the first element of an array result (#N/A when empty).
  static TSingleFormulaValue ArrayToNum(const TFormulaValue& value);
  // The element of an array result for the member cell rowOffset and colOffset from the first:
  // a single row or column fills the whole range; outside the array #N/A.
  static TSingleFormulaValue GetItem(const TFormulaValueArray2& array, int32_t rowOffset, int32_t colOffset);
  // A stand-alone formula as seen from the 0-based cell (row, col) of the 1-based sheet:
  // constants and plain references to this workbook's cells (their cached values, or the
  // reference itself with asReference). Anything else needs the calculation engine, which the
  // library does not have: it raises the unsupported-feature message naming calculation.
  static TFormulaValue EvaluateFormula(TExcelFile* workbook, const TParsedTokenList& tokens, int32_t sheet,
                                       int32_t row, int32_t col, bool asReference);
  const TSingleFormulaValue& Get_Result() const { return Result; }
  // The 8 bytes of the cached result in a FORMULA record.
  std::array<uint8_t, 8> FormulaResultAsByteArray() const;
  // Reads 8 result bytes; unknown types and error codes give the empty result.
  static TSingleFormulaValue DecodeResult(std::span<const uint8_t> bytes);
  bool Get_HasStringRecord() const;
  // A new STRING record set for the result text, or null when none is written.
  const TStringRecordData* Get_StringRecord() const;

  // Array and table membership; both null when the cell belongs to none.
  TFormulaSpan GetSpan(const ICellList* cells) const;
  bool HasArrayFormula(const ICellList* cells, TArrayRecord*& master, int32_t& rowCount, int32_t& colCount,
                       int32_t& masterRow, int32_t& masterCol) const;
  bool HasTableFormula(const ICellList* cells, TTableRecord*& master, int32_t& rowCount, int32_t& colCount,
                       int32_t& masterRow, int32_t& masterCol) const;
  bool Get_IsArrayFormula() const { return Tokens && Tokens->IsArrayFormula(); }
  bool Get_IsTableFormula() const;

  void NotRecalculated();
  void NotRecalculating();
  bool Get_bx() const { return (ExtraFlags & 1) != 0; }
  void Set_bx(bool v) { ExtraFlags = static_cast<uint8_t>(v ? ExtraFlags | 1 : ExtraFlags & ~1); }
  bool Get_Recalculating() const { return (StateFlags & 1) != 0; }
  void Set_Recalculating(bool v) { SetState(1, v); }
  bool Get_Recalculated() const { return (StateFlags & 2) != 0; }
  void Set_Recalculated(bool v) { SetState(2, v); }
  bool Get_HasSubtotal() const { return (StateFlags & 4) != 0; }
  void Set_HasSubtotal(bool v) { SetState(4, v); }
  bool Get_HasAggregate() const { return (StateFlags & 8) != 0; }
  void Set_HasAggregate(bool v) { SetState(8, v); }

  std::unique_ptr<TParsedTokenList> Tokens;
  std::optional<std::array<uint8_t, 4>> Chn;
  uint8_t StateFlags = 0;
  uint8_t ExtraFlags = 0;
  std::unique_ptr<TTableRecord> Table;
  std::unique_ptr<TArrayRecord> Array;
  int32_t Row = 0;
  int32_t Col = 0;
  TSingleFormulaValue Result;
  int32_t OptionFlags = 0;
  // Links of the sheet's formula cache; not owned.
  TFormulaRecord* Next = nullptr;
  TFormulaRecord* Prev = nullptr;

private:
  TFormulaRecord() = default;
  void SetState(uint8_t bit, bool v) { StateFlags = static_cast<uint8_t>(v ? StateFlags | bit : StateFlags & ~bit); }
  // Moves the stored position by the deltas, checked against the sheet before anything changes.
  void MovePosition(int64_t rowDelta, int64_t colDelta);
  // The references of the tokens (and of the ARRAY record's tokens) for an edit seen from the
  // formula's position before the edit.
  void ArrangeTokensInsert(int32_t oldRow, int32_t oldCol, const TXlsCellRange& range, int32_t rowCount,
                           int32_t colCount, int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeTokensMove(int32_t oldRow, int32_t oldCol, const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                         TSheetInfo& sheetInfo);
  void ArrangeTokensInsertSheet(TSheetInfo& sheetInfo);

  mutable std::unique_ptr<TStringRecordData> FStringRecord;
  // Present only while a what-if table substitutes input values; with its own two flags.
  std::unique_ptr<TWhatIfData> FWhatIf;
  bool FWhatIfRecalculated = false;
  bool FWhatIfRecalculating = false;
};

} // namespace sarvex
