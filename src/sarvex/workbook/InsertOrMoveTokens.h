#pragma once
// The workers that rewrite the references of one stored formula: TInsertTokens for inserted,
// deleted and copied cells and for copied sheets, TMoveTokens for a moved block. Go walks the
// list once, first token to last, and hands each token to the operation for its kind.
#include <cstdint>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TBaseParsedToken;
class TBaseRefToken;
class TRefToken;
class TAreaToken;
class TNameToken;
class TNameXToken;
class TStructRefToken;
class TExp_Token;
class TTableToken;
class TParsedTokenList;
class TFormulaBounds;
class TSheetInfo;
class TWorkbookGlobals;
class TReferences;

class TInsertOrMovetokens : public TSarvexObject {
public:
  // RefIsInInsertingSheet: the formula lies on the sheet being changed. DestGlobals: the
  // workbook the tokens are copied into, or null when they stay in their own; newer functions
  // get their "_xlfn." name there.
  void Go(TParsedTokenList& tokens, TWorkbookGlobals* destGlobals, bool refIsInInsertingSheet);

protected:
  // Sets RefIsInInsertingSheet to whether the 3-D reference names the changed sheet.
  virtual void Do3D(TParsedTokenList& tokens, TBaseParsedToken& token, bool& refIsInInsertingSheet) = 0;
  virtual void DoName(TParsedTokenList& tokens, TNameToken& token) = 0;
  virtual void DoNameX(TParsedTokenList& tokens, TNameXToken& token) = 0;
  virtual void DoStructRef(TParsedTokenList& tokens, TStructRefToken& token) = 0;
  virtual void DoRef(TParsedTokenList& tokens, TRefToken& token, bool refIsInInsertingSheet) = 0;
  virtual void DoArea(TParsedTokenList& tokens, TAreaToken& token, bool refIsInInsertingSheet) = 0;
  // The list's position is on the memory-area token.
  virtual void DoMemArea(TParsedTokenList& tokens, TBaseParsedToken& token) = 0;
  virtual void DoTable(TParsedTokenList& tokens, TTableToken& token) = 0;
  virtual void DoArrayFmla(TParsedTokenList& tokens, TExp_Token& token) = 0;

  // Moves one row or column of Token (Value, resolving to AbsValue) by Shift, or turns the token
  // into its "#REF!" form. IsOffset: Value is a signed offset from the formula's cell.
  // CheckDeleted: a negative Shift deletes the cells from Start to Start - Shift - 1.
  static void MoveRef(TBaseRefToken& token, int32_t& value, int32_t absValue, bool isOffset, bool refMoves,
                      bool fmlaMoves, int32_t fmlaCoord, int32_t shift, int32_t start, int32_t maxValue,
                      bool checkDeleted);
  // Removes the memory-area token at the list's position, leaving the position so that the walk
  // goes on with the token after it.
  static void RemoveMemToken(TParsedTokenList& tokens);
  // The one sheet of this workbook an EXTERNSHEET entry names, or -1 (several sheets, another
  // workbook, a deleted sheet, an index the table does not hold).
  static int32_t JustOneSheet(const TSheetInfo& sheetInfo, int32_t externSheet);
  // Records the sheets of an EXTERNSHEET entry of the table in the bounds.
  static void RecordSheets(TFormulaBounds* bounds, const TReferences& references, int32_t externSheet);

  // Set by Go for the operations that do not receive it.
  bool FFormulaOnChangedSheet = false;
};

class TInsertTokens : public TInsertOrMovetokens {
public:
  TInsertTokens(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t rowCount, int32_t colCount,
                int32_t copyRowOffset, int32_t copyColOffset, TSheetInfo* sheetInfo, bool copySheetMode,
                bool allowedAbsolute, TFormulaBounds* bounds);

protected:
  void Do3D(TParsedTokenList& tokens, TBaseParsedToken& token, bool& refIsInInsertingSheet) override;
  void DoName(TParsedTokenList& tokens, TNameToken& token) override;
  void DoNameX(TParsedTokenList& tokens, TNameXToken& token) override;
  void DoStructRef(TParsedTokenList& tokens, TStructRefToken& token) override;
  void DoRef(TParsedTokenList& tokens, TRefToken& token, bool refIsInInsertingSheet) override;
  void DoArea(TParsedTokenList& tokens, TAreaToken& token, bool refIsInInsertingSheet) override;
  void DoMemArea(TParsedTokenList& tokens, TBaseParsedToken& token) override;
  void DoTable(TParsedTokenList& tokens, TTableToken& token) override;
  void DoArrayFmla(TParsedTokenList& tokens, TExp_Token& token) override;

private:
  // The 1-based position in the destination of the source workbook's name nameIndex: a name of
  // that text local to the destination formula sheet, else the name added there as a copy.
  int32_t CopyName(int32_t nameIndex);
  int64_t RowShift() const;
  int64_t ColShift() const;
  // Shifts one coordinate by the copy offset unless it is an offset or a kept absolute one.
  void OffsetCopy(TBaseRefToken& token, int32_t& value, bool isAbsolute, bool isOffset, int32_t offset,
                  int32_t maxValue, bool cornerInBlock) const;
  // Moves the cell a tExp or tTbl points to.
  void ArrangePointer(int32_t& row, int32_t& col) const;
  // The formula's own cell after the change.
  int32_t NewFmlaRow() const;
  int32_t NewFmlaCol() const;

  TXlsCellRange CellRange;
  int32_t FmlaRow;
  int32_t FmlaCol;
  int32_t RowCount;
  int32_t ColCount;
  int32_t CopyRowOffset;
  int32_t CopyColOffset;
  TSheetInfo* SheetInfo;
  bool CopySheetMode;
  bool AllowedAbsolute;
  TFormulaBounds* Bounds;
  bool SemiAbsoluteMode;
};

class TMoveTokens : public TInsertOrMovetokens {
public:
  TMoveTokens(const TXlsCellRange& cellRange, int32_t fmlaRow, int32_t fmlaCol, int32_t newRow, int32_t newCol,
              TSheetInfo* sheetInfo, TFormulaBounds* bounds);

protected:
  void Do3D(TParsedTokenList& tokens, TBaseParsedToken& token, bool& refIsInInsertingSheet) override;
  void DoName(TParsedTokenList&, TNameToken&) override {}
  void DoNameX(TParsedTokenList&, TNameXToken&) override {}
  void DoStructRef(TParsedTokenList&, TStructRefToken&) override {}
  void DoRef(TParsedTokenList& tokens, TRefToken& token, bool refIsInInsertingSheet) override;
  void DoArea(TParsedTokenList& tokens, TAreaToken& token, bool refIsInInsertingSheet) override;
  void DoMemArea(TParsedTokenList& tokens, TBaseParsedToken& token) override;
  void DoTable(TParsedTokenList& tokens, TTableToken& token) override;
  void DoArrayFmla(TParsedTokenList& tokens, TExp_Token& token) override;

private:
  void ArrangePointer(int32_t& row, int32_t& col) const;
  TXlsCellRange DestRange() const { return CellRange.Offset(NewRow, NewCol); }
  int32_t NewFmlaRow() const;
  int32_t NewFmlaCol() const;

  TXlsCellRange CellRange;
  int32_t FmlaRow;
  int32_t FmlaCol;
  int32_t NewRow;
  int32_t NewCol;
  TSheetInfo* SheetInfo;
  TFormulaBounds* Bounds;
};

} // namespace sarvex
