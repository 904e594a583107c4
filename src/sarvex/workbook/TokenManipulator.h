#pragma once
// The one place where the references inside a stored formula are read from and written to their
// BIFF8 form and rewritten when the workbook around the formula changes.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

class IDataStream;
class INameRecordList;
class TFunctionCache;
struct TXlsCellRange;
class TFormulaBounds;
class TSheetInfo;
class TDeletedRanges;
class TReferences;
class IReferences;

class TTokenManipulator {
public:
  TTokenManipulator() = delete;

  // ---- BIFF8 form: creating a token list from its bytes, its size and writing it ----

  // Reads a formula of a cell, shared formula, array formula, name or chart link (see
  // TFormulaConvertBiff8ToInternal::ParseRPN) and tells whether it calls SUBTOTAL or AGGREGATE.
  static std::unique_ptr<TParsedTokenList> CreateFromBiff8(INameRecordList* names, int32_t row, int32_t col,
                                                           TFunctionCache* cache, bool relative,
                                                           std::span<const uint8_t> data, int32_t start,
                                                           int32_t length, bool& hasSubtotal, bool& hasAggregate);
  // Reads a drawing object's formula, where tTbl is an embedded object. extraEnd, when given, is
  // where the extra data of its tokens (array constants, memory rectangles) ended.
  static std::unique_ptr<TParsedTokenList> CreateObjFmlaFromBiff8(INameRecordList* names, int32_t row, int32_t col,
                                                                  TFunctionCache* cache, bool relative,
                                                                  std::span<const uint8_t> data, int32_t start,
                                                                  int32_t length, int32_t* extraEnd = nullptr);
  // The bytes SaveToStream writes after the length word: tokens and extra data.
  static int32_t TotalSizeWithArray(TParsedTokenList& tokens, TFormulaType kind);
  // Writes, when WriteLength is set, the length of the tokens as a word, then the tokens and their
  // extra data. Both refuse a formula parsed from a text longer than the BIFF8 formula limit.
  // StructRefs resolves structured references to the areas written (see IStructRefAreas).
  static void SaveToStream(INameRecordList* names, IDataStream& dataStream, TFormulaType kind, bool writeLength,
                           TParsedTokenList& tokens, IStructRefAreas* structRefs = nullptr);

  // ---- Reference adjustment: insertions, deletions, copies, moves, sheets and names ----
  // Rows and columns are 0-based; FmlaRow and FmlaCol are the formula's own cell before the
  // change, -1 for a formula that belongs to no cell. Tokens are changed in place.

  // RowCount copies of CellRange's rows (negative: deleted) or ColCount copies of its columns,
  // then references shifted by the copy offsets. AllowedAbsolute keeps absolute coordinates of a
  // copy where they are. Bounds, when given, receives every reference's new place.
  static void ArrangeInsertAndCopyRange(TParsedTokenList& tokens, const TXlsCellRange& cellRange, int32_t fmlaRow,
                                        int32_t fmlaCol, int32_t rowCount, int32_t colCount, int32_t copyRowOffset,
                                        int32_t copyColOffset, TSheetInfo& sheetInfo, bool allowedAbsolute,
                                        TFormulaBounds* bounds);
  // CellRange moved so that its first cell is (NewRow, NewCol).
  static void ArrangeMoveRange(TParsedTokenList& tokens, const TXlsCellRange& cellRange, int32_t fmlaRow,
                               int32_t fmlaCol, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo,
                               TFormulaBounds* bounds);
  // Sheets copied or inserted: sheet references and local names follow the new sheet.
  static void ArrangeInsertSheets(TParsedTokenList& tokens, TSheetInfo& sheetInfo);
  // Marks the names the formula uses or, once names were removed, renumbers its name references.
  static void UpdateDeletedRanges(TParsedTokenList& tokens, TDeletedRanges& deletedRanges);
  // A 3-D reference or an external name, or with CountNames any name.
  static bool HasExternRefs(const TParsedTokenList& tokens, bool countNames);
  // A reference or name that reaches another workbook through the reference table.
  // A null table gives false.
  static bool HasExternLinks(const TParsedTokenList& tokens, const IReferences* references);
  // The relative references of a shared formula turned into plain ones for the cell (Row, Col).
  // Limits selects the grid as for TBaseRefToken (2: the current one).
  static void ArrangeSharedFormulas(TParsedTokenList& tokens, int32_t row, int32_t col, int32_t limits);
  // The offsets of relative references moved by RowOffset and ColOffset.
  static void ArrangeRelativeRefs(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset, int32_t limits);

};

} // namespace sarvex
