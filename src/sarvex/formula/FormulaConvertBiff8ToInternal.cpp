#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/BaseRefOpToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/formula/XlsFunction.h"

namespace sarvex {

int32_t TTokenOffset::Get_Item(int32_t position) const {
  const auto it = FMap.find(position);
  if (it == FMap.end()) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  return it->second;
}

void TTokenOffset::RemovedToken(int32_t tokenIndex) {
  for (auto& [position, index] : FMap)
    if (index > tokenIndex) --index;
}

std::vector<int32_t> TTokenOffset::Get_Keys() const {
  std::vector<int32_t> keys;
  keys.reserve(FMap.size());
  for (const auto& [position, index] : FMap) keys.push_back(position);
  return keys;
}

namespace {

// A token that cannot be read: the whole formula is unreadable.
struct TUnreadable {
  int32_t TokenId;
};

// Bounds-checked little-endian reads of one formula's bytes. Tokens must end by End; the extra
// data may run to the end of the buffer.
class TFormulaBytes {
public:
  TFormulaBytes(std::span<const uint8_t> data, int32_t end) : FData(data), FEnd(end) {}

  std::span<const uint8_t> Data() const noexcept { return FData; }
  int32_t End() const noexcept { return FEnd; }
  int32_t Size() const noexcept { return static_cast<int32_t>(FData.size()); }

  // Count bytes from Pos lie before Limit.
  static bool Fits(int64_t pos, int64_t count, int64_t limit) noexcept { return pos >= 0 && count >= 0 && pos + count <= limit; }
  void Need(int32_t pos, int64_t count, int32_t limit, int32_t tokenId) const {
    if (!Fits(pos, count, limit)) throw TUnreadable{tokenId};
  }
  uint8_t Byte(int32_t pos) const { return FData[static_cast<size_t>(pos)]; }
  uint16_t Word(int32_t pos) const {
    return static_cast<uint16_t>(FData[static_cast<size_t>(pos)] | (FData[static_cast<size_t>(pos) + 1] << 8));
  }
  double Double(int32_t pos) const {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | FData[static_cast<size_t>(pos) + static_cast<size_t>(i)];
    return std::bit_cast<double>(bits);
  }

  // A BIFF8 string with a 1- or 2-byte character count at Pos, all of it before Limit; returns
  // its text and advances Pos past it (formatting runs and phonetic data are skipped).
  std::u16string String(int32_t& pos, bool wordCount, int32_t limit, int32_t tokenId) const {
    const int32_t countSize = wordCount ? 2 : 1;
    Need(pos, countSize + 1, limit, tokenId);
    const int32_t count = wordCount ? Word(pos) : Byte(pos);
    pos += countSize;
    const uint8_t options = Byte(pos++);
    int64_t runs = 0;
    int64_t phonetic = 0;
    if (options & 0x08) {
      Need(pos, 2, limit, tokenId);
      runs = Word(pos);
      pos += 2;
    }
    if (options & 0x04) {
      Need(pos, 4, limit, tokenId);
      phonetic = static_cast<uint32_t>(Word(pos) | (Word(pos + 2) << 16));
      pos += 4;
    }
    const bool wide = (options & 0x01) != 0;
    const int64_t charBytes = static_cast<int64_t>(count) * (wide ? 2 : 1);
    Need(pos, charBytes + 4 * runs + phonetic, limit, tokenId);
    std::u16string text(static_cast<size_t>(count), u'\0');
    for (int32_t i = 0; i < count; ++i)
      text[static_cast<size_t>(i)] = wide ? static_cast<char16_t>(Word(pos + 2 * i)) : static_cast<char16_t>(Byte(pos + i));
    pos += static_cast<int32_t>(charBytes + 4 * runs + phonetic);
    return text;
  }

private:
  std::span<const uint8_t> FData;
  int32_t FEnd;
};

// The grid's last row and column are stored as 65535 and 255.
int32_t ExpandRow(int32_t row) { return row == 0xFFFF ? TVevConsts::Get_Max_Rows() : row; }
int32_t ExpandCol(int32_t col) { return col == 0xFF ? TVevConsts::Get_Max_Columns() : col; }

struct TCellCoord {
  int32_t Row;
  int32_t Col;
  bool RowAbs;
  bool ColAbs;
};

// A row word and a column word with its relative flags. Relative coordinates of relative tokens
// are signed offsets; everything else is an absolute position.
TCellCoord DecodeCell(uint16_t rowWord, uint16_t colWord, bool offsets) {
  TCellCoord c{};
  c.RowAbs = (colWord & 0x8000) == 0;
  c.ColAbs = (colWord & 0x4000) == 0;
  const int32_t colByte = colWord & 0xFF;
  c.Row = offsets && !c.RowAbs ? static_cast<int16_t>(rowWord) : ExpandRow(rowWord);
  c.Col = offsets && !c.ColAbs ? static_cast<int8_t>(colByte) : ExpandCol(colByte);
  return c;
}

} // namespace

// The reading of one formula's bytes.
class TFormulaConvertBiff8ToInternal::TRpnReader {
public:
  TRpnReader(const TFormulaBytes& bytes, INameRecordList* names, TFunctionCache* cache, bool relative,
             bool objectFormula, const IReferences* localReferences, bool& hasSubtotal, bool& hasAggregate)
      : B(bytes), FNames(names), FCache(cache), FRelative(relative), FObjectFormula(objectFormula),
        FLocalReferences(localReferences), FHasSubtotal(hasSubtotal), FHasAggregate(hasAggregate) {}

  TParsedTokenListBuilder Builder;
  TTokenOffset Offsets;

  void Read(int32_t start) {
    int32_t p = start;
    X = B.End();
    while (p < B.End()) {
      Offsets.Add(p, Builder.Get_Count());
      const uint8_t id = B.Byte(p);
      p += ReadToken(id, p) + 1;
    }
    Offsets.Add(p, Builder.Get_Count());
    ResolveOpenCalls();
    ResolveLaterFutures();
    CheckOperands();
  }

  // A token that takes more operands than the tokens before it leave (a call whose count exceeds
  // its arguments) makes the formula unreadable: which operand is missing cannot be told.
  void CheckOperands() const {
    int64_t depth = 0;
    for (int32_t i = 0; i < Builder.Get_Count(); ++i) {
      const TBaseParsedToken* token = Builder.Get_Item(i);
      if (dynamic_cast<const TIgnoreInCalcToken*>(token)) continue;
      if (token->ArgCount > depth) throw TUnreadable{static_cast<int32_t>(token->GetId())};
      depth += 1 - token->ArgCount;
    }
  }

  // Calls read from a fixed-count token whose function takes a variable count, by builder index.
  struct TOpenCall {
    int32_t Index;
    uint8_t Id; // the variable-count id of the same class
    const TCellFunctionData* Data;
  };
  std::vector<TOpenCall> FOpenCalls;

  // Jump targets and memory extents: byte positions to token indexes.
  void FixGotosAndMemTokens() {
    for (int32_t i = Builder.Get_Count() - 1; i >= 0; --i) {
      TBaseParsedToken* token = Builder.Get_Item(i);
      if (auto* go = dynamic_cast<TAttrGotoToken*>(token)) {
        go->Target = Offsets.Get_Item(go->Target);
      } else if (auto* choose = dynamic_cast<TAttrOptChooseToken*>(token)) {
        for (int32_t& target : choose->Targets) target = Offsets.Get_Item(target);
      } else if (auto* mem = dynamic_cast<TSimpleMemToken*>(token)) {
        mem->NextPosition = Offsets.Get_Item(mem->NextPosition);
      }
    }
  }

private:
  friend class TFormulaConvertBiff8ToInternal;
  const TFormulaBytes& B;
  INameRecordList* FNames;
  TFunctionCache* FCache;
  bool FRelative;
  bool FObjectFormula;
  const IReferences* FLocalReferences;
  bool& FHasSubtotal;
  bool& FHasAggregate;
  int32_t X = 0; // where the next extra data starts

  void Add(TBaseParsedToken* token) { Builder.Add(token); }
  void Need(int32_t pos, int32_t count, int32_t id) const { B.Need(pos, count, B.End(), id); }

  // Adds the token whose id byte is at P; returns the size of its operand.
  int32_t ReadToken(uint8_t id, int32_t p) {
    const int32_t base = CalcBaseToken(id);
    const int32_t q = p + 1; // the operand
    switch (base) {
    case 0x01:
      Need(q, 4, id);
      Add(new TExp_Token(B.Word(q), B.Word(q + 2)));
      return 4;
    case 0x02:
      Need(q, 4, id);
      if (FObjectFormula)
        Add(new TTableObjToken(B.Word(q), B.Word(q + 2)));
      else
        Add(new TTableToken(B.Word(q), B.Word(q + 2)));
      return 4;
    case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x12: case 0x13: case 0x14:
      Add(TParsedTokenListBuilder::GetParsedOp(static_cast<uint8_t>(base)));
      return 0;
    case 0x0F: Add(TISectToken::Instance()); return 0;
    case 0x10: Add(TUnionToken::Instance()); return 0;
    case 0x11: Add(TRangeToken::Instance()); return 0;
    case 0x15: Add(TParenToken::Instance()); return 0;
    case 0x16: Add(TMissingArgDataToken::Instance()); return 0;
    case 0x17: {
      int32_t pos = q;
      std::u16string text = B.String(pos, false, B.End(), id);
      Add(new TStrDataToken(std::move(text), false, u""));
      return pos - q;
    }
    case 0x19: return ReadAttr(id, p);
    case 0x1C:
      Need(q, 1, id);
      Add(new TErrDataToken(static_cast<TVevFormulaErrorValue>(B.Byte(q))));
      return 1;
    case 0x1D:
      Need(q, 1, id);
      Add(new TBoolDataToken(B.Byte(q) == 1));
      return 1;
    case 0x1E:
      Need(q, 2, id);
      Add(new TIntDataToken(B.Word(q)));
      return 2;
    case 0x1F:
      Need(q, 8, id);
      Add(new TNumDataToken(B.Double(q)));
      return 8;
    case 0x20:
      Need(q, 7, id);
      ReadArray(id);
      return 7;
    case 0x21: case 0x22: return Evaluate(*this, id, q);
    case 0x23:
      Need(q, 4, id);
      Add(new TNameToken(id, B.Word(q)));
      return 4;
    case 0x24: case 0x2A: case 0x2C: {
      Need(q, 4, id);
      const bool offsets = base == 0x2C;
      const TCellCoord c = DecodeCell(B.Word(q), B.Word(q + 2), offsets);
      if (offsets)
        Add(new TRefNToken(id, c.Row, c.Col, c.RowAbs, c.ColAbs, 2));
      else
        Add(new TRefToken(id, c.Row, c.Col, c.RowAbs, c.ColAbs));
      return 4;
    }
    case 0x25: case 0x2B: case 0x2D: {
      Need(q, 8, id);
      const bool offsets = base == 0x2D;
      const TCellCoord a = DecodeCell(B.Word(q), B.Word(q + 4), offsets);
      const TCellCoord b = DecodeCell(B.Word(q + 2), B.Word(q + 6), offsets);
      if (offsets)
        Add(new TAreaNToken(id, a.Row, a.Col, a.RowAbs, a.ColAbs, b.Row, b.Col, b.RowAbs, b.ColAbs, 2));
      else
        Add(new TAreaToken(id, a.Row, a.Col, a.RowAbs, a.ColAbs, b.Row, b.Col, b.RowAbs, b.ColAbs));
      return 8;
    }
    case 0x26: {
      Need(q, 6, id);
      const int32_t next = q + 6 + B.Word(q + 4);
      Add(new TMemAreaToken(id, next, ReadMemAreaRanges(id)));
      return 6;
    }
    case 0x27:
      Need(q, 6, id);
      Add(new TMemErrToken(id, q + 6 + B.Word(q + 4), B.Byte(q)));
      return 6;
    case 0x28:
      Need(q, 6, id);
      Add(new TMemNoMemToken(id, q + 6 + B.Word(q + 4)));
      return 6;
    case 0x29: case 0x2E: case 0x2F: {
      Need(q, 2, id);
      const int32_t next = q + 2 + B.Word(q);
      if (base == 0x29)
        Add(new TMemFuncToken(id, next));
      else if (base == 0x2E)
        Add(new TMemAreaNToken(id, next));
      else
        Add(new TMemNoMemNToken(id, next));
      return 2;
    }
    case 0x39:
      Need(q, 6, id);
      Add(new TNameXToken(id, B.Word(q), B.Word(q + 2)));
      return 6;
    case 0x3A: case 0x3C: {
      Need(q, 6, id);
      const int32_t sheet = B.Word(q);
      if (IsLocal(sheet)) {
        const TCellCoord c = DecodeCell(B.Word(q + 2), B.Word(q + 4), false);
        Add(new TRefToken(LocalId(id), c.Row, c.Col, c.RowAbs, c.ColAbs));
      } else {
        const TCellCoord c = DecodeCell(B.Word(q + 2), B.Word(q + 4), FRelative);
        if (FRelative)
          Add(new TRef3dNToken(id, sheet, c.Row, c.Col, c.RowAbs, c.ColAbs, 2));
        else
          Add(new TRef3dToken(id, sheet, c.Row, c.Col, c.RowAbs, c.ColAbs));
      }
      return 6;
    }
    case 0x3B: case 0x3D: {
      Need(q, 10, id);
      const int32_t sheet = B.Word(q);
      const bool offsets = FRelative && !IsLocal(sheet);
      const TCellCoord a = DecodeCell(B.Word(q + 2), B.Word(q + 6), offsets);
      const TCellCoord b = DecodeCell(B.Word(q + 4), B.Word(q + 8), offsets);
      if (IsLocal(sheet))
        Add(new TAreaToken(LocalId(id), a.Row, a.Col, a.RowAbs, a.ColAbs, b.Row, b.Col, b.RowAbs, b.ColAbs));
      else if (FRelative)
        Add(new TArea3dNToken(id, sheet, a.Row, a.Col, a.RowAbs, a.ColAbs, b.Row, b.Col, b.RowAbs, b.ColAbs, 2));
      else
        Add(new TArea3dToken(id, sheet, a.Row, a.Col, a.RowAbs, a.ColAbs, b.Row, b.Col, b.RowAbs, b.ColAbs));
      return 10;
    }
    default: // 0x00, 0x18, 0x1A, 0x1B, 0x30-0x38
      throw TUnreadable{id};
    }
  }

  bool IsLocal(int32_t externSheet) const {
    return FLocalReferences && FLocalReferences->IsListedSheet(externSheet) && FLocalReferences->IsLocalSheet(externSheet);
  }
  // The plain reference id of the same class as a 3-D id (0x3A -> 0x24, 0x5B -> 0x45, 0x7D -> 0x6B).
  static int32_t LocalId(uint8_t id) {
    const int32_t base = CalcBaseToken(id);
    const int32_t plain = base == 0x3A ? 0x24 : base == 0x3B ? 0x25 : base == 0x3C ? 0x2A : 0x2B;
    return plain + (id & 0x60) - 0x20;
  }

  int32_t ReadAttr(uint8_t id, int32_t p) {
    Need(p + 1, 3, id);
    const uint8_t options = B.Byte(p + 1);
    const int32_t data = B.Word(p + 2);
    if (options & 0x10) {
      Add(TAttrSumToken::Instance());
    } else if (options & 0x40) {
      const int32_t kind = B.Byte(p + 2);
      if (kind >= TAttrSpaceCache::KindCount) throw TUnreadable{id}; // no such kind of white space
      Add(FCache->GetAttrSpaceToken(kind, B.Byte(p + 3), (options & 0x01) != 0));
    } else if (options & 0x01) {
      Add(TAttrVolatileToken::Instance());
    } else if (options & 0x02) {
      Add(new TAttrOptIfToken(p + 4 + data));
    } else if (options & 0x04) {
      const int32_t table = p + 4;
      const int64_t tableSize = 2 * (static_cast<int64_t>(data) + 1);
      B.Need(table, tableSize, B.End(), id);
      std::vector<int32_t> targets(static_cast<size_t>(data) + 1);
      for (int32_t i = 0; i <= data; ++i) targets[static_cast<size_t>(i)] = table + B.Word(table + 2 * i);
      Add(new TAttrOptChooseToken(std::move(targets)));
      return 3 + static_cast<int32_t>(tableSize);
    } else if ((options & 0x08) || options == 0) {
      Add(new TAttrGotoToken(p + 5 + data));
    }
    return 3;
  }

  // A call of a user-defined function whose name token names "_xlfn." and a known function is a
  // call of that function: the name token goes and the entry replaces the user-defined one. When
  // an open call among the arguments hides where the first one starts, the call is looked at
  // again once the open calls have their counts.
  void FutureFunction(const TCellFunctionData*& data, int32_t& argCount) {
    int32_t first = -1;
    const TCellFunctionData* future = nullptr;
    const TFutureName found = FindFutureName(Builder.Get_Count(), argCount, first, future);
    if (found == TFutureName::Later) FLaterFutures.push_back(Builder.Get_Count());
    if (found != TFutureName::Found) return;
    data = future;
    if (future->Index() == AggregateFunctionIndex) FHasAggregate = true;
    RemoveFutureName(first);
    --argCount;
  }

  enum class TFutureName { None, Found, Later };
  // Whether the call of ArgCount arguments whose tokens end before End has an "_xlfn." name of a
  // known function as its whole first argument; First is then the name token's index.
  TFutureName FindFutureName(int32_t end, int32_t argCount, int32_t& first, const TCellFunctionData*& future) const {
    if (argCount <= 0 || !FNames) return TFutureName::None;
    first = FirstArgument(end, argCount);
    if (first == OpenCallMet) return TFutureName::Later;
    if (first < 0) return TFutureName::None;
    const TBaseParsedToken* token = Builder.Get_Item(first);
    const auto* name = dynamic_cast<const TNameToken*>(token);
    if (!name || dynamic_cast<const TNameXToken*>(token)) return TFutureName::None;
    // The name must be the whole first argument, not the start of a longer one (a call whose
    // first argument merely begins with such a name stays a call of the user-defined function).
    const int32_t second = argCount > 1 ? FirstArgument(end, argCount - 1) : end;
    if (second == OpenCallMet) return TFutureName::Later;
    if (second < 0) return TFutureName::None;
    for (int32_t i = first + 1; i < second; ++i)
      if (!dynamic_cast<const TIgnoreInCalcToken*>(Builder.Get_Item(i))) return TFutureName::None;
    if (name->NameIndex < 1 || name->NameIndex > FNames->Get_NameCount()) return TFutureName::None;
    const std::u16string text = FNames->GetNameText(name->NameIndex - 1);
    if (text.size() <= FutureFunctionPrefix.size() ||
        String_ToUpperInvariant(std::u16string_view(text).substr(0, FutureFunctionPrefix.size())) !=
            String_ToUpperInvariant(FutureFunctionPrefix))
      return TFutureName::None;
    future = TXlsFunction::GetData(String_ToUpperInvariant(std::u16string_view(text).substr(FutureFunctionPrefix.size())));
    return future ? TFutureName::Found : TFutureName::None;
  }

  void RemoveFutureName(int32_t first) {
    Builder.RemoveAt(first);
    Offsets.RemovedToken(first);
    for (TOpenCall& call : FOpenCalls)
      if (call.Index > first) --call.Index;
    for (int32_t& call : FLaterFutures)
      if (call > first) --call;
  }

  // User-defined calls looked at again once the open calls have their counts, by builder index:
  // those whose arguments hold an open call, and open calls of the user-defined function itself.
  std::vector<int32_t> FLaterFutures;

  void ResolveLaterFutures() {
    // In the order read, so that a call inside another's arguments is done first, as when read.
    for (size_t k = 0; k < FLaterFutures.size(); ++k) {
      const int32_t at = FLaterFutures[k];
      TBaseParsedToken* call = Builder.Get_Item(at);
      int32_t first = -1;
      const TCellFunctionData* future = nullptr;
      if (FindFutureName(at, call->ArgCount, first, future) != TFutureName::Found) continue;
      if (future->Index() == AggregateFunctionIndex) FHasAggregate = true;
      Builder.Set_Item(at, TParsedTokenListBuilder::GetParsedFormula(static_cast<uint8_t>(call->GetId()), future,
                                                                     static_cast<uint8_t>(call->ArgCount - 1), FCache));
      TBaseParsedToken::FreeToken(call);
      RemoveFutureName(first);
    }
    FLaterFutures.clear();
  }

  static constexpr int32_t OpenCallMet = -2;
  // The index of the first token of the first of the last Count arguments of the tokens before
  // End, -1 when those tokens do not hold that many, or OpenCallMet when an open call, whose count
  // is not known yet, is on the way. Steps back as each token's Flush does, without recursion.
  int32_t FirstArgument(int32_t end, int32_t count) const {
    int32_t pos = end;
    int64_t wanted = count;
    while (wanted > 0) {
      if (pos <= 0) return -1;
      const TBaseParsedToken* token = Builder.Get_Item(--pos);
      if (IsOpenCall(pos)) return OpenCallMet;
      --wanted;
      wanted += dynamic_cast<const TIgnoreInCalcToken*>(token) ? 1 : token->ArgCount;
    }
    return pos;
  }

  // The open calls are kept in the order of their indexes.
  bool IsOpenCall(int32_t index) const {
    return std::binary_search(FOpenCalls.begin(), FOpenCalls.end(), index,
                              [](const auto& a, const auto& b) { return IndexOf(a) < IndexOf(b); });
  }
  static int32_t IndexOf(int32_t index) { return index; }
  static int32_t IndexOf(const TOpenCall& call) { return call.Index; }

  // Gives each open call the argument count that makes the formula leave exactly one value, with
  // every token finding its operands. The counts are taken only when exactly one choice of them
  // does so; otherwise, or when telling would take too long, the formula is not read.
  void ResolveOpenCalls() {
    if (FOpenCalls.empty()) return;
    constexpr int64_t WorkLimit = 1 << 20;
    int64_t work = 0;
    // The depths of the operand stack reachable before the current token, each with the number
    // of ways to reach it (2 standing for more than one).
    std::map<int32_t, uint8_t> depths{{0, 1}};
    std::vector<std::map<int32_t, uint8_t>> beforeCall(FOpenCalls.size());
    size_t next = 0;
    const int32_t count = Builder.Get_Count();
    const uint8_t firstId = FOpenCalls.front().Id;
    const auto ambiguous = [&] { throw TUnreadable{static_cast<uint8_t>(firstId - 1)}; };
    for (int32_t i = 0; i < count; ++i) {
      const TBaseParsedToken* token = Builder.Get_Item(i);
      std::map<int32_t, uint8_t> after;
      if (next < FOpenCalls.size() && FOpenCalls[next].Index == i) {
        const TCellFunctionData* data = FOpenCalls[next].Data;
        const int32_t low = std::max(data->MinArgCount(), 0);
        const int32_t high = std::min(data->MaxArgCount(), 0x7F); // the count byte holds 7 bits
        for (const auto& [depth, ways] : depths)
          for (int32_t k = low; k <= std::min(high, depth); ++k) {
            if (++work > WorkLimit) ambiguous();
            uint8_t& w = after[depth - k + 1];
            w = static_cast<uint8_t>(std::min(2, w + ways));
          }
        beforeCall[next++] = std::move(depths);
      } else {
        const bool neutral = dynamic_cast<const TIgnoreInCalcToken*>(token) != nullptr;
        const int32_t take = neutral ? 0 : token->ArgCount;
        const int32_t give = neutral ? 0 : 1;
        for (const auto& [depth, ways] : depths) {
          if (++work > WorkLimit) ambiguous();
          if (depth >= take) after.emplace(depth - take + give, ways);
        }
      }
      depths = std::move(after);
    }
    const auto end = depths.find(1);
    if (end == depths.end() || end->second != 1) ambiguous();
    // The one way back: walking from the end, each call takes the count that leads from a
    // reachable depth before it to the depth after it; a single way to the end means one such count.
    std::vector<int32_t> counts(FOpenCalls.size());
    int32_t depthAfter = 1;
    size_t j = FOpenCalls.size();
    for (int32_t i = count - 1; i >= 0; --i) {
      const TBaseParsedToken* token = Builder.Get_Item(i);
      if (j > 0 && FOpenCalls[j - 1].Index == i) {
        --j;
        const TCellFunctionData* data = FOpenCalls[j].Data;
        int32_t found = -1;
        for (const auto& [depth, ways] : beforeCall[j]) {
          const int32_t k = depth - depthAfter + 1;
          if (k >= std::max(data->MinArgCount(), 0) && k <= std::min(data->MaxArgCount(), 0x7F) && k <= depth) {
            if (found >= 0) ambiguous();
            found = k;
          }
        }
        if (found < 0) ambiguous();
        counts[j] = found;
        depthAfter += found - 1;
      } else if (!dynamic_cast<const TIgnoreInCalcToken*>(token)) {
        depthAfter += token->ArgCount - 1;
      }
    }
    for (size_t j = 0; j < FOpenCalls.size(); ++j) {
      const TOpenCall& call = FOpenCalls[j];
      TBaseParsedToken* placeholder = Builder.Get_Item(call.Index);
      Builder.Set_Item(call.Index,
                       TParsedTokenListBuilder::GetParsedFormula(call.Id, call.Data, static_cast<uint8_t>(counts[j]), FCache));
      TBaseParsedToken::FreeToken(placeholder);
      ResolvedCalls.push_back({call.Data->Name(), counts[j]});
      // A user-defined call may name a newer function, as it does when its count is written out.
      if (call.Data->Index() == UserDefinedFunctionIndex) FLaterFutures.push_back(call.Index);
    }
    FOpenCalls.clear();
    std::sort(FLaterFutures.begin(), FLaterFutures.end());
  }

public:
  // The open calls given a count, for the trace.
  std::vector<std::pair<std::u16string, int32_t>> ResolvedCalls;

private:
  void ReadArray(uint8_t id) {
    const int32_t size = B.Size();
    B.Need(X, 3, size, id);
    const int32_t cols = B.Byte(X) + 1;
    const int32_t rows = B.Word(X + 1) + 1;
    X += 3;
    // Every value takes at least 4 bytes: refuse counts the data cannot hold before allocating.
    B.Need(X, 4LL * rows * cols, size, id);
    auto values = std::make_shared<std::vector<TSingleFormulaValueArray>>(static_cast<size_t>(rows));
    for (auto& row : *values) {
      row.reserve(static_cast<size_t>(cols));
      for (int32_t c = 0; c < cols; ++c) row.push_back(ReadArrayValue(id));
    }
    auto token = std::make_unique<TArrayDataToken>(id, std::move(values));
    TArrayDataToken* raw = token.get();
    FCache->AddArrayToken(token.release());
    Add(raw);
  }

  TSingleFormulaValue ReadArrayValue(uint8_t id) {
    const int32_t size = B.Size();
    B.Need(X, 1, size, id);
    const uint8_t type = B.Byte(X++);
    switch (type) {
    case 0x00: B.Need(X, 8, size, id); X += 8; return TSingleFormulaValue::Empty();
    case 0x01: {
      B.Need(X, 8, size, id);
      const double value = B.Double(X);
      X += 8;
      return TSingleFormulaValue(value);
    }
    case 0x02: return TSingleFormulaValue(B.String(X, true, size, id));
    case 0x04: {
      B.Need(X, 8, size, id);
      const bool value = B.Byte(X) != 0;
      X += 8;
      return TSingleFormulaValue(value);
    }
    case 0x10: {
      B.Need(X, 8, size, id);
      const auto value = static_cast<TVevFormulaErrorValue>(B.Byte(X));
      X += 8;
      return TSingleFormulaValue(value);
    }
    default: XlsMessages::ThrowException(XlsErr::ErrBadToken, {static_cast<int32_t>(type)});
    }
  }

  std::vector<TRefRange> ReadMemAreaRanges(uint8_t id) {
    const int32_t size = B.Size();
    B.Need(X, 2, size, id);
    const int32_t count = B.Word(X);
    X += 2;
    B.Need(X, 8LL * count, size, id);
    std::vector<TRefRange> ranges(static_cast<size_t>(count));
    for (TRefRange& r : ranges) {
      r.FirstRow = B.Word(X);
      r.LastRow = B.Word(X + 2);
      r.FirstCol = B.Word(X + 4);
      r.LastCol = B.Word(X + 6);
      X += 8;
    }
    return ranges;
  }
};

int32_t TFormulaConvertBiff8ToInternal::Evaluate(TRpnReader& r, uint8_t id, int32_t q) {
  if (CalcBaseToken(id) == 0x21) {
    r.Need(q, 2, id);
    bool found = false;
    const TCellFunctionData* data = TXlsFunction::GetData(r.B.Word(q), found);
    if (!found || !data) throw TUnreadable{id};
    // Some writers store a call of a function that takes a variable count of arguments with the
    // fixed-count token (Gnumeric for ERROR, JExcelAPI for INDEX), which says no count. It becomes
    // a variable-count call whose count the operands decide once the whole formula is read.
    if (data->MinArgCount() != data->MaxArgCount()) {
      r.FOpenCalls.push_back({r.Builder.Get_Count(), static_cast<uint8_t>(id + 1), data});
      r.Add(TParsedTokenListBuilder::GetParsedFormula(static_cast<uint8_t>(id + 1), data,
                                                      static_cast<uint8_t>(data->MinArgCount()), r.FCache));
      return 2;
    }
    r.Add(TParsedTokenListBuilder::GetParsedFormula(id, data, static_cast<uint8_t>(data->MinArgCount()), r.FCache));
    return 2;
  }
  r.Need(q, 3, id);
  int32_t argCount = r.B.Byte(q) & 0x7F;
  const int32_t index = r.B.Word(q + 1);
  bool found = false;
  const TCellFunctionData* data = TXlsFunction::GetData(index, found);
  if (!found || !data) data = &TXlsFunction::GetUnknownFunction(index);
  if (index == SubtotalFunctionIndex) r.FHasSubtotal = true;
  if (index == UserDefinedFunctionIndex) r.FutureFunction(data, argCount);
  r.Add(TParsedTokenListBuilder::GetParsedFormula(id, data, static_cast<uint8_t>(argCount), r.FCache));
  return 3;
}

std::unique_ptr<TParsedTokenList>
TFormulaConvertBiff8ToInternal::ParseRPN(INameRecordList* names, int32_t row, int32_t col,
                                         std::span<const uint8_t> data, int32_t start, int32_t length, bool relative,
                                         bool objectFormula, TFunctionCache* cache, bool& hasSubtotal,
                                         bool& hasAggregate) {
  hasSubtotal = false;
  hasAggregate = false;
  FRelative = relative;
  FObjectFormula = objectFormula;
  FCache = cache;
  if (!cache) TVevMessages::ThrowException(VevErr::InternalError);
  const bool fits = TFormulaBytes::Fits(start, length, static_cast<int64_t>(data.size()));
  const TFormulaBytes bytes(data, fits ? start + length : 0);
  TRpnReader reader(bytes, names, cache, relative, objectFormula, FLocalReferences, hasSubtotal, hasAggregate);
  FExtraEnd = start + length;
  try {
    if (!fits) throw TUnreadable{start >= 0 && static_cast<size_t>(start) < data.size() ? data[static_cast<size_t>(start)] : 0};
    reader.Read(start);
  } catch (const TUnreadable& failure) {
    reader.Builder.Clear();
    hasSubtotal = false;
    hasAggregate = false;
    if (names && names->Get_RecoverInvalidFormulas()) {
      if (TSarvexTrace::Get_HasListeners())
        TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormulaTokens>(
            XlsMessages::GetString(XlsErr::ErrInvalidFormula), names->Get_RecoveryFileName()));
      return reader.Builder.ToParsedTokenList();
    }
    XlsMessages::ThrowException(XlsErr::ErrBadFormula, {row + 1, col + 1, failure.TokenId});
  }
  FExtraEnd = reader.X;
  reader.FixGotosAndMemTokens();
  if (!reader.ResolvedCalls.empty() && TSarvexTrace::Get_HasListeners()) {
    const std::u16string where = row >= 0 && col >= 0 ? u"The formula at row " + IntToString(row + 1) + u", column " +
                                                             IntToString(col + 1)
                                                       : std::u16string(u"A formula");
    for (const auto& [name, count] : reader.ResolvedCalls)
      TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormulaTokens>(
          where + u" calls " + name + u", which takes a variable count of arguments, with a fixed-count token: it is read as a call with " +
              IntToString(count) + (count == 1 ? u" argument." : u" arguments."),
          names ? names->Get_RecoveryFileName() : std::u16string()));
  }
  return reader.Builder.ToParsedTokenList();
}

std::unique_ptr<TParsedTokenList> TFormulaConvertBiff8ToInternal::ParseRPN(INameRecordList* names, int32_t row,
                                                                           int32_t col, std::span<const uint8_t> data,
                                                                           int32_t start, int32_t length,
                                                                           bool relative, TFunctionCache* cache) {
  bool hasSubtotal = false;
  bool hasAggregate = false;
  return ParseRPN(names, row, col, data, start, length, relative, false, cache, hasSubtotal, hasAggregate);
}

} // namespace sarvex
