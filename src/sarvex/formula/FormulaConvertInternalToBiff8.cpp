/*
 * Turns a parsed token list into the bytes of a BIFF8 formula: the tokens first, then the extra
 * data of array constants and memory areas. One pass writes the tokens, notes the byte at which
 * each starts and leaves zero words where a jump distance or memory extent belongs. The names of
 * future functions are then inserted, which moves the bytes behind them, and only after that are
 * the zero words filled from the final positions. Rows and columns are brought onto the smaller
 * BIFF8 grid on the way, and tokens that the kind of formula may not hold become #REF! or are left
 * out.
 */
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"

#include <bit>
#include <cmath>
#include <string>
#include <typeinfo>

#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/TableToken.h"

namespace sarvex {

namespace {

// The model's largest grid, whose last row and column BIFF8 stores as 65535 and 255.
constexpr int32_t LargeGridLastRow = 1048575;
constexpr int32_t LargeGridLastCol = 16383;
constexpr int32_t Biff8LastRow = 65535;
constexpr int32_t Biff8LastCol = 255;

[[noreturn]] void InternalError() { XlsMessages::ThrowException(XlsErr::ErrInternal); }

// The last row of the large or of the current grid becomes 65535, so that a whole-column reference
// stays one: 1048575 gives 65535. A row between those limits is not moved but refused: 70000
// raises the error with the 1-based numbers 70001 and 65536.
int32_t ContractRow(int32_t row) {
  if (row == LargeGridLastRow || row == TVevConsts::Get_Max_Rows()) return Biff8LastRow;
  if (row < 0 || row > Biff8LastRow) XlsMessages::ThrowException(XlsErr{49}, {row + 1, Biff8LastRow + 1});
  return row;
}

// Same rule as for rows: 16383 becomes 255, while column 300 raises the error with 301 and 256.
int32_t ContractCol(int32_t col) {
  if (col == LargeGridLastCol || col == TVevConsts::Get_Max_Columns()) return Biff8LastCol;
  if (col < 0 || col > Biff8LastCol) XlsMessages::ThrowException(XlsErr{50}, {col + 1, Biff8LastCol + 1});
  return col;
}

// A signed distance in 16-bit two's complement: -1 becomes 0xFFFF. It has no "last row" case,
// since a distance says nothing about the edge of the grid.
int32_t ContractRowOffset(int32_t offset) {
  if (offset < -32768 || offset > 32767) XlsMessages::ThrowException(XlsErr{49}, {offset, Biff8LastRow + 1});
  return offset & 0xFFFF;
}

// Gives 8 bits only, -1 becoming 0xFF, because WriteCell sets the relative flags in the high bits
// of the same word.
int32_t ContractColOffset(int32_t offset) {
  if (offset < -128 || offset > 127) XlsMessages::ThrowException(XlsErr{50}, {offset, Biff8LastCol + 1});
  return offset & 0xFF;
}

bool IsWide(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0xFF) return true;
  return false;
}

// Whether a token of the base id may stand in a formula of the kind.
bool IsAllowed(int32_t base, TFormulaType kind) {
  // The cases below are base ids, so a token is judged alike whatever its operand class.
  switch (kind) {
  case TFormulaType::Normal: return true;
  case TFormulaType::Name:
    // A name refuses plain references and areas, with their error and offset forms, but takes the
    // 3-D forms 0x3A to 0x3D.
    switch (base) {
    case 0x01: case 0x02: case 0x24: case 0x2C: case 0x2A: case 0x25: case 0x2D: case 0x2B: return false;
    default: return true;
    }
  case TFormulaType::DataValidation:
  case TFormulaType::CondFmt:
    switch (base) {
    case 0x01: case 0x02: case 0x0F: case 0x10: case 0x20: case 0x39: case 0x26: case 0x28:
      return false;
    // A validation's list or value may lie on another sheet, as the application and LibreOffice
    // write it; a conditional format takes areas there only.
    case 0x3A: case 0x3C: return kind == TFormulaType::DataValidation;
    default: return true;
    }
  case TFormulaType::Chart:
    // The only kind that lists what it accepts: parentheses, unions, 3-D references, external
    // names and a memory function token. A number or a function call in a chart formula therefore
    // turns into #REF!.
    switch (base) {
    case 0x15: case 0x10: case 0x3A: case 0x3C: case 0x3B: case 0x3D: case 0x39: case 0x29: return true;
    default: return false;
    }
  }
  return true;
}

// The index of the first token of the last Count arguments before the token at Index, stepping
// back the way each token's Flush does, without recursion.
int32_t FirstArgument(const TParsedTokenList& tokens, int32_t index, int32_t count) {
  int32_t pos = index;
  int64_t wanted = count;
  // Wanted counts the values still to be found. For SUM(1,2+3), stored as 1 2 3 + SUM, it starts
  // at 2; the plus takes one and asks for two, giving 3, and the three numbers bring it to 0 at
  // index 0. With no arguments the function's own index is returned.
  while (wanted > 0) {
    // The list ran out while operands were still wanted, so the argument counts do not fit the
    // tokens.
    if (pos <= 0) InternalError();
    const TBaseParsedToken* token = tokens.GetToken(--pos);
    --wanted;
    // A token that yields no value gives back the one just counted for it, so it is stepped over.
    wanted += dynamic_cast<const TIgnoreInCalcToken*>(token) ? 1 : token->ArgCount;
  }
  return pos;
}

// Serves one formula: GetTokenData moves the result out and none of the lists is cleared for a
// second run. Tokens and extra data grow in separate buffers because the extra data has to follow
// the last token.
class TBiff8Writer {
public:
  TBiff8Writer(INameRecordList* names, TParsedTokenList& tokens, TFormulaType kind, IStructRefAreas* structRefs)
      : FNames(names), FTokens(tokens), FKind(kind), FStructRefs(structRefs) {}

  std::vector<uint8_t> GetTokenData(int32_t& rpnLength) {
    const int32_t count = FTokens.Count();
    // One entry more than there are tokens: the last holds the end of the tokens, so a jump or
    // extent may end behind the final token.
    FPositions.assign(static_cast<size_t>(count) + 1, 0);
    FTokens.ResetPositionToStart();
    for (int32_t i = 0; !FTokens.Eof(); ++i) {
      TBaseParsedToken* token = FTokens.ForwardPop();
      // Noted before the token is written, so a token that Add leaves out shares the position of
      // the one after it and jumps to it still land correctly.
      FPositions[static_cast<size_t>(i)] = Size();
      Add(token, i);
    }
    // A formula whose every token was left out reads #REF!, as one replaced token does.
    if (count > 0 && Size() == 0) {
      WriteByte(FMain, 0x1C);
      WriteByte(FMain, 0x2A);
    }
    FPositions[static_cast<size_t>(count)] = Size();
    // Has to run before the distances are computed, since each inserted name moves the bytes
    // behind it by five.
    FixFutureFunctions();
    FixGotoAndMemTokens();
    // Taken before the extra data is appended: the length covers the tokens alone.
    rpnLength = Size();
    FMain.insert(FMain.end(), FExtra.begin(), FExtra.end());
    return std::move(FMain);
  }

private:
  // Position is the byte in FMain of a zero word to be filled later, or of the first word of a
  // CHOOSE jump table; TokenIndex is the token that knows the target.
  struct TPlaceholder {
    int32_t Position;
    int32_t TokenIndex;
  };

  INameRecordList* FNames;
  TParsedTokenList& FTokens;
  TFormulaType FKind;
  IStructRefAreas* FStructRefs;
  std::vector<uint8_t> FMain;
  std::vector<uint8_t> FExtra;
  std::vector<int32_t> FPositions;
  std::vector<TPlaceholder> FPlaceholders;
  // Token indexes in list order, so a nested future function comes before the one that encloses
  // it.
  std::vector<int32_t> FFutureFunctions;

  int32_t Size() const { return static_cast<int32_t>(FMain.size()); }

  static void WriteByte(std::vector<uint8_t>& s, int32_t value) { s.push_back(static_cast<uint8_t>(value)); }
  // Low byte first; bits above the sixteenth are dropped, so callers check the range where it
  // matters.
  static void WriteWord(std::vector<uint8_t>& s, int32_t value) {
    s.push_back(static_cast<uint8_t>(value));
    s.push_back(static_cast<uint8_t>(value >> 8));
  }
  static void WriteZeros(std::vector<uint8_t>& s, int32_t count) { s.insert(s.end(), static_cast<size_t>(count), 0); }
  // Shifting the bit pattern gives low-byte-first order on a host of either byte order.
  static void WriteDouble(std::vector<uint8_t>& s, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  // A BIFF8 string: 1- or 2-byte count, option byte, compressed or UTF-16LE characters.
  static void WriteString(std::vector<uint8_t>& s, std::u16string_view text, bool wordCount) {
    if (wordCount)
      WriteWord(s, static_cast<int32_t>(text.size()));
    else
      WriteByte(s, static_cast<int32_t>(text.size()));
    // A single character above 0xFF makes the whole string two bytes wide: "AΩ" with a byte count
    // is written as 02 01 41 00 A9 03.
    const bool wide = IsWide(text);
    WriteByte(s, wide ? 1 : 0);
    for (char16_t c : text) {
      if (wide)
        WriteWord(s, c);
      else
        WriteByte(s, c);
    }
  }
  void AddPlaceholder(int32_t tokenIndex) {
    // The position is recorded before the word is written, so it points at the word itself and not
    // behind it.
    FPlaceholders.push_back({Size(), tokenIndex});
    WriteWord(FMain, 0);
  }

  void Add(TBaseParsedToken* token, int32_t index) {
    const int32_t base = token->Get_GetBaseId();
    if (!IsAllowed(base, FKind)) {
      // Written as #REF! in its place; a token without a value of its own (a shared-formula
      // pointer, an attribute, a memory extent) is left out instead, so that what follows still
      // finds the same operands.
      if (dynamic_cast<const TIgnoreInCalcToken*>(token)) return;
      WriteByte(FMain, 0x1C);
      WriteByte(FMain, 0x2A);
      return;
    }
    // A structured reference has no BIFF8 token of its own; it writes a complete 3-D area, id
    // included, and so must leave before the id is written below.
    if (base == -1) {
      dynamic_cast<TStructRefToken&>(*token).WriteBiff8(FMain, FStructRefs);
      return;
    }
    // The id is written with its operand class, while the base id only picks the layout of what
    // follows.
    WriteByte(FMain, token->Get_GetId());
    switch (base) {
    case 0x01: {
      const auto& exp = dynamic_cast<const TExp_Token&>(*token);
      WriteWord(FMain, ContractRow(exp.Row));
      WriteWord(FMain, ContractCol(exp.Col));
      return;
    }
    case 0x02:
      // Both kinds share id 0x02. A data table's cell is contracted to the grid; an embedded
      // object's two words are written as they are.
      if (const auto* table = dynamic_cast<const TTableToken*>(token)) {
        WriteWord(FMain, ContractRow(table->Row));
        WriteWord(FMain, ContractCol(table->Col));
      } else {
        const auto& obj = dynamic_cast<const TTableObjToken&>(*token);
        WriteWord(FMain, obj.Row);
        WriteWord(FMain, obj.Col);
      }
      return;
    // Operators, parentheses and the missing argument consist of the id byte alone.
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
    case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
      return;
    case 0x17: AddStr(dynamic_cast<const TStrDataToken&>(*token).GetData()); return;
    case 0x19: WriteAttr(token, index); return;
    case 0x1C: WriteByte(FMain, static_cast<int32_t>(dynamic_cast<const TErrDataToken&>(*token).GetData())); return;
    case 0x1D: WriteByte(FMain, dynamic_cast<const TBoolDataToken&>(*token).GetData() ? 1 : 0); return;
    case 0x1E:
      // The value is held as a double; rounding makes 2.9999999 a 3, where a bare cast would cut
      // it to 2.
      WriteWord(FMain, static_cast<int32_t>(std::nearbyint(dynamic_cast<const TIntDataToken&>(*token).GetData())));
      return;
    case 0x1F: WriteDouble(FMain, dynamic_cast<const TNumDataToken&>(*token).GetData()); return;
    case 0x20:
      // Seven unused bytes stand in the token; the values go to the extra data. Nothing links the
      // two but order, so extra data must be added in the order of the tokens.
      WriteZeros(FMain, 7);
      AddArray(dynamic_cast<const TArrayDataToken&>(*token));
      return;
    // A fixed-argument call carries no argument count, since the function index implies it.
    case 0x21: WriteWord(FMain, FunctionData(token).Index()); return;
    case 0x22: AddFuncVar(token, index); return;
    case 0x23:
      WriteWord(FMain, dynamic_cast<const TNameToken&>(*token).NameIndex);
      WriteWord(FMain, 0);
      return;
    case 0x24: case 0x2A: case 0x2C: WriteRef(dynamic_cast<const TRefToken&>(*token)); return;
    case 0x25: case 0x2B: case 0x2D: WriteArea(dynamic_cast<const TAreaToken&>(*token)); return;
    case 0x26:
      // Four unused bytes, then the extent word; the rectangles follow in the extra data.
      WriteZeros(FMain, 4);
      AddPlaceholder(index);
      AddMemArea(dynamic_cast<const TMemAreaToken&>(*token));
      return;
    case 0x27:
      // The error the memory area evaluated to, then three unused bytes.
      FMain.push_back(static_cast<uint8_t>(dynamic_cast<const TMemErrToken&>(*token).ErrorCode));
      WriteZeros(FMain, 3);
      AddPlaceholder(index);
      return;
    case 0x28:
      WriteZeros(FMain, 4);
      AddPlaceholder(index);
      return;
    case 0x29: case 0x2E: case 0x2F: AddPlaceholder(index); return;
    case 0x39: {
      const auto& name = dynamic_cast<const TNameXToken&>(*token);
      WriteWord(FMain, name.ExternSheet);
      WriteWord(FMain, name.NameIndex);
      WriteWord(FMain, 0);
      return;
    }
    // The sheet index comes first; the rest has the layout of the plain reference.
    case 0x3A: case 0x3C:
      WriteWord(FMain, token->Get_ExternSheet());
      WriteRef(dynamic_cast<const TRefToken&>(*token));
      return;
    case 0x3B: case 0x3D:
      WriteWord(FMain, token->Get_ExternSheet());
      WriteArea(dynamic_cast<const TAreaToken&>(*token));
      return;
    default: InternalError();
    }
  }

  // The cast throws std::bad_cast for a token that is no function, which the public GetTokenData
  // turns into an internal error.
  static const TCellFunctionData& FunctionData(const TBaseParsedToken* token) {
    const auto& function = dynamic_cast<const TBaseFunctionToken&>(*token);
    if (!function.FuncData) InternalError();
    return *function.FuncData;
  }

  void AddStr(const std::u16string& text) {
    // Refused rather than shortened, and checked first because the count is written as a single
    // byte.
    if (static_cast<int32_t>(text.size()) > TVevConsts::Get_Max_FormulaStringConstant())
      TVevMessages::ThrowException(VevErr{164}, {text, std::u16string()});
    WriteString(FMain, text, false);
  }

  // A future function is written as a call of the add-in function of its "_xlfn." name; the
  // name token is put in front of its arguments once every token is written.
  void AddFuncVar(const TBaseParsedToken* token, int32_t index) {
    const TCellFunctionData& data = FunctionData(token);
    if (!data.FutureName().empty()) {
      // The name counts as an argument, so a call with 2 arguments is written with 3. Index 255
      // marks a user-defined call.
      WriteByte(FMain, token->ArgCount + 1);
      WriteWord(FMain, 255);
      FFutureFunctions.push_back(index);
      return;
    }
    WriteByte(FMain, token->ArgCount);
    WriteWord(FMain, data.Index());
  }

  void WriteAttr(const TBaseParsedToken* token, int32_t index) {
    if (dynamic_cast<const TAttrVolatileToken*>(token)) {
      WriteByte(FMain, 0x01);
      WriteWord(FMain, 0);
    } else if (dynamic_cast<const TAttrSumToken*>(token)) {
      WriteByte(FMain, 0x10);
      WriteWord(FMain, 0);
    } else if (const auto* space = dynamic_cast<const TAttrSpaceToken*>(token)) {
      // 0x40 marks a space attribute, and bit 0x01 adds the volatile flag to it.
      WriteByte(FMain, space->Volatile ? 0x41 : 0x40);
      WriteByte(FMain, space->Kind);
      WriteByte(FMain, space->Count);
    } else if (dynamic_cast<const TAttrOptIfToken*>(token)) {
      WriteByte(FMain, 0x02);
      AddPlaceholder(index);
    } else if (const auto* choose = dynamic_cast<const TAttrOptChooseToken*>(token)) {
      // The table holds one entry more than there are choices, and the word stores the choices: 4
      // targets give the word 3 and 8 bytes of table. 0x10000 targets is thus the most the word
      // can express.
      const int32_t targets = static_cast<int32_t>(choose->Targets.size());
      if (targets < 1 || targets > 0x10000) InternalError();
      WriteByte(FMain, 0x04);
      WriteWord(FMain, targets - 1);
      // One placeholder stands for the whole table; FixGotoAndMemTokens walks its words from here.
      FPlaceholders.push_back({Size(), index});
      WriteZeros(FMain, 2 * targets);
    } else if (dynamic_cast<const TAttrGotoToken*>(token)) {
      WriteByte(FMain, 0x08);
      AddPlaceholder(index);
    } else {
      InternalError();
    }
  }

  // A reference coordinate: a signed offset when the token may hold one and the coordinate is
  // relative, else a position on the BIFF8 grid.
  void WriteCell(int32_t row, int32_t col, bool rowAbs, bool colAbs, bool offsets, bool isErr, int32_t& rowWord,
                 int32_t& colWord) const {
    // An error reference on the grid is clamped to the edge, so a row such as 70000 left in it
    // does not raise the range error.
    if (isErr) {
      if (row > Biff8LastRow) row = Biff8LastRow;
      if (col > Biff8LastCol) col = Biff8LastCol;
    }
    rowWord = offsets && !rowAbs ? ContractRowOffset(row) : ContractRow(row);
    colWord = offsets && !colAbs ? ContractColOffset(col) : ContractCol(col);
    // Both flags live in the column word, as the row needs all its 16 bits. A fully relative B3
    // gives 0x0002 and 0xC001; offsets of -1 and -1 give 0xFFFF and 0xC0FF.
    if (!rowAbs) colWord |= 0x8000;
    if (!colAbs) colWord |= 0x4000;
  }

  void WriteRef(const TRefToken& ref) {
    int32_t rowWord = 0;
    int32_t colWord = 0;
    WriteCell(ref.Row, ref.Col, ref.RowAbs, ref.ColAbs, ref.Get_CanHaveRelativeOffsets(), ref.IsErr(), rowWord, colWord);
    WriteWord(FMain, rowWord);
    WriteWord(FMain, colWord);
  }

  void WriteArea(const TAreaToken& area) {
    const bool offsets = area.Get_CanHaveRelativeOffsets();
    int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    WriteCell(area.Row1, area.Col1, area.Row1Abs, area.Col1Abs, offsets, area.IsErr(), row1, col1);
    WriteCell(area.Row2, area.Col2, area.Row2Abs, area.Col2Abs, offsets, area.IsErr(), row2, col2);
    // Both rows come before both columns: an absolute A1:C5 is written as 0, 4, 0, 2.
    WriteWord(FMain, row1);
    WriteWord(FMain, row2);
    WriteWord(FMain, col1);
    WriteWord(FMain, col2);
  }

  void AddMemArea(const TMemAreaToken& mem) {
    const auto& ranges = *mem.Ranges;
    // The count is stored in one word.
    if (ranges.size() > 0xFFFF) InternalError();
    WriteWord(FExtra, static_cast<int32_t>(ranges.size()));
    for (const TRefRange& r : ranges) {
      WriteWord(FExtra, ContractRow(r.FirstRow));
      WriteWord(FExtra, ContractRow(r.LastRow));
      WriteWord(FExtra, ContractCol(r.FirstCol));
      WriteWord(FExtra, ContractCol(r.LastCol));
    }
  }

  void AddArray(const TArrayDataToken& array) {
    // Missing data counts as an empty array, which the column check below refuses.
    const auto& rows = array.Data ? *array.Data : std::vector<TSingleFormulaValueArray>();
    const int32_t rowCount = static_cast<int32_t>(rows.size());
    const int32_t colCount = rows.empty() ? 0 : static_cast<int32_t>(rows.front().size());
    if (colCount < 1 || colCount > 256) TVevMessages::ThrowException(VevErr{101}, {colCount, 256});
    // The row count is stored in a word: no more rows than BIFF8 has, whatever the current grid.
    const int32_t maxRows = std::min(TVevConsts::Get_Max_Rows() + 1, Biff8LastRow + 1);
    if (rowCount < 1 || rowCount > maxRows) TVevMessages::ThrowException(VevErr{102}, {rowCount, maxRows});
    // Both counts are stored less one, which lets 256 columns fit a byte. An array of 2 rows and 3
    // columns starts with 02 01 00, and its values follow row by row.
    WriteByte(FExtra, colCount - 1);
    WriteWord(FExtra, rowCount - 1);
    for (const auto& row : rows) {
      // Only one column count is stored, so a row of another length would shift every value after
      // it.
      if (static_cast<int32_t>(row.size()) != colCount) InternalError();
      for (const TSingleFormulaValue& value : row) WriteArrayObject(value);
    }
  }

  void WriteArrayObject(const TSingleFormulaValue& value) {
    switch (value.ValueType()) {
    case TFormulaValueType::Empty:
      WriteByte(FExtra, 0x00);
      // Padding: every value except a string takes nine bytes, its type byte and eight more.
      WriteZeros(FExtra, 8);
      return;
    case TFormulaValueType::Number:
      WriteByte(FExtra, 0x01);
      WriteDouble(FExtra, value.AsNumber());
      return;
    case TFormulaValueType::StringValue: {
      WriteByte(FExtra, 0x02);
      const std::u16string& text = value.AsString();
      // Unlike a string token, a longer text is cut to 255 characters instead of being refused,
      // and its count takes two bytes.
      WriteString(FExtra, std::u16string_view(text).substr(0, 255), true);
      return;
    }
    case TFormulaValueType::Boolean:
      WriteByte(FExtra, 0x04);
      WriteByte(FExtra, value.AsBoolean() ? 1 : 0);
      WriteZeros(FExtra, 7);
      return;
    case TFormulaValueType::Error:
      WriteByte(FExtra, 0x10);
      WriteByte(FExtra, static_cast<int32_t>(value.AsError()));
      WriteZeros(FExtra, 7);
      return;
    default: XlsMessages::ThrowException(XlsErr::ErrBadToken, {static_cast<int32_t>(value.ValueType())});
    }
  }

  // The 1-based index of the add-in name of a future function; 0 without a name list.
  int32_t FindName(const std::u16string& futureName) const {
    // Without a list the formula is still written, with name index 0.
    if (!FNames) return 0;
    const std::u16string wanted = String_ToUpperInvariant(futureName);
    const int32_t count = FNames->Get_NameCount();
    for (int32_t i = 0; i < count; ++i)
      if (FNames->GetNameIsAddin(i) && String_ToUpperInvariant(FNames->GetNameText(i)) == wanted) return i + 1;
    // The list is only searched, not extended, so the add-in name has to be in it before the
    // formula is converted.
    TVevMessages::ThrowException(VevErr{51}, {futureName});
  }

  // Puts a name token in front of the arguments of every future function.
  void FixFutureFunctions() {
    for (const int32_t f : FFutureFunctions) {
      const TBaseParsedToken* function = FTokens.GetToken(f);
      int32_t first = FirstArgument(FTokens, f, function->ArgCount);
      while (first > 0) {
        const TBaseParsedToken* before = FTokens.GetToken(first - 1);
        // Memory tokens in front of the first argument belong to it, so the name goes before them.
        // An attribute ends the search: with the name ahead of an IF jump, it would lie on top of
        // the condition the jump tests.
        if (!dynamic_cast<const TIgnoreInCalcToken*>(before) || dynamic_cast<const TAttrToken*>(before)) break;
        --first;
      }
      const int32_t nameIndex = FindName(FunctionData(function).FutureName());
      WriteFutureName(first, nameIndex);
    }
  }

  void WriteFutureName(int32_t tokenIndex, int32_t nameIndex) {
    const int32_t at = FPositions[static_cast<size_t>(tokenIndex)];
    // A name token: id, the index as a word with the low byte first, and an unused word.
    const uint8_t name[5] = {0x23, static_cast<uint8_t>(nameIndex), static_cast<uint8_t>(nameIndex >> 8), 0, 0};
    FMain.insert(FMain.begin() + at, std::begin(name), std::end(name));
    // The token at the insertion point keeps its position, which now marks the name. Jumps to it
    // thus include the name, and for nested calls such as F(G(x)) the name of F, inserted later at
    // the same byte, correctly ends up before that of G.
    for (size_t k = static_cast<size_t>(tokenIndex) + 1; k < FPositions.size(); ++k) FPositions[k] += 5;
    // Only words at or behind the insertion move; their contents are still zero, so no distance
    // needs correcting.
    for (TPlaceholder& p : FPlaceholders)
      if (p.Position >= at) p.Position += 5;
  }

  int32_t PositionOf(int32_t tokenIndex) const {
    // An index equal to the token count is valid and means the end of the tokens.
    if (tokenIndex < 0 || static_cast<size_t>(tokenIndex) >= FPositions.size()) InternalError();
    return FPositions[static_cast<size_t>(tokenIndex)];
  }

  // Overwrites two bytes already reserved, so no position changes while the distances are filled
  // in.
  void Put(int32_t position, int32_t value) {
    FMain[static_cast<size_t>(position)] = static_cast<uint8_t>(value);
    FMain[static_cast<size_t>(position) + 1] = static_cast<uint8_t>(value >> 8);
  }

  // Jump distances and memory extents, now that every token's position is known.
  void FixGotoAndMemTokens() {
    for (const TPlaceholder& p : FPlaceholders) {
      const TBaseParsedToken* token = FTokens.GetToken(p.TokenIndex);
      if (const auto* optIf = dynamic_cast<const TAttrOptIfToken*>(token)) {
        // Counted from the end of the distance word: a word at byte 5 and a target at byte 20 give
        // 20 - 7 = 13.
        Put(p.Position, PositionOf(optIf->Target) - (p.Position + 2));
      } else if (const auto* choose = dynamic_cast<const TAttrOptChooseToken*>(token)) {
        // These distances count from the start of the table, not from the end of each word. With
        // four entries at byte 10, a first choice right behind the table at byte 18 gives 8.
        for (size_t k = 0; k < choose->Targets.size(); ++k)
          Put(p.Position + 2 * static_cast<int32_t>(k), PositionOf(choose->Targets[k]) - p.Position);
      } else if (const auto* go = dynamic_cast<const TAttrGotoToken*>(token)) {
        // Stored as one less than the distance from the end of the word: a word at byte 10 and a
        // target at byte 30 give 17.
        Put(p.Position, PositionOf(go->Target) - (p.Position + 2) - 1);
      } else if (const auto* mem = dynamic_cast<const TSimpleMemToken*>(token)) {
        // The word ends its token, so this is the byte length of the tokens covered, including
        // names inserted among them.
        Put(p.Position, PositionOf(mem->NextPosition) - (p.Position + 2));
      } else {
        InternalError();
      }
    }
  }
};

} // namespace

std::vector<uint8_t> TFormulaConvertInternalToBiff8::GetTokenData(INameRecordList* names, TParsedTokenList& tokens,
                                                                  TFormulaType kind, int32_t& rpnLength,
                                                                  IStructRefAreas* structRefs) {
  // A new writer for each call keeps formulas independent of one another.
  TBiff8Writer writer(names, tokens, kind, structRefs);
  // The writer picks a token's class by its id and casts by reference, so a mismatch arrives here
  // as std::bad_cast. rpnLength is set only when every step before it has succeeded.
  try {
    return writer.GetTokenData(rpnLength);
  } catch (const std::bad_cast&) {
    InternalError(); // a token whose id does not match its class
  }
}

// Beside the writer, whose contraction of rows and columns it shares: tArea3d of the reference
// class with absolute corners, or tAreaErr3d; 11 bytes either way.
void TStructRefToken::WriteBiff8(std::vector<uint8_t>& data, IStructRefAreas* structRefs) {
  const auto writeWord = [&](int32_t value) {
    data.push_back(static_cast<uint8_t>(value));
    data.push_back(static_cast<uint8_t>(value >> 8));
  };
  int32_t externSheet = 0;
  TXlsCellRange area;
  // Without a resolver, or when it cannot place the reference, the error form below is written.
  if (structRefs && structRefs->Resolve(*this, externSheet, area)) {
    data.push_back(0x3B);
    writeWord(externSheet);
    writeWord(ContractRow(area.Top));
    writeWord(ContractRow(area.Bottom));
    // The column words carry no 0x8000 or 0x4000 flag, which is what makes the corners absolute.
    writeWord(ContractCol(area.Left));
    writeWord(ContractCol(area.Right));
    return;
  }
  data.push_back(0x3D);
  writeWord(externSheet);
  // Four zero words take the place of the corners, keeping the size at 1 + 2 + 8 = 11 bytes.
  data.insert(data.end(), 8, 0);
}

} // namespace sarvex
