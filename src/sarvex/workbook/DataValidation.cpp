/*
 * Loads, saves, builds, copies and shifts one data validation rule: its settings, up to two
 * formulas and the rectangles it covers. Relative references are offset tokens in memory and plain
 * tokens in a DV record, so a load passes formulas through WithOffsetTokens and a save through
 * WithPlainTokens. Formulas and area are tied together, because MinCell derives from the area the
 * cell that the offsets count from; the area has to be in place before a save or before XLSX texts
 * are printed. Saving runs WriteHeader once without a stream to measure, then once per batch of
 * rectangles to write. When the sheet changes, the range entry base class moves the area and
 * TTokenManipulator adjusts the formulas.
 */
#include "sarvex/workbook/DataValidation.h"

#include <algorithm>
#include <typeinfo>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/DataStream.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

[[noreturn]] void ReadError() { XlsMessages::ThrowException(XlsErr::ErrReadingRecord); }

// Reads a little-endian 16-bit value, so bytes 34 12 give 0x1234. The bounds check comes first,
// which lets callers use it on lengths and counts taken from the record itself.
uint16_t Word(std::span<const uint8_t> data, size_t pos) {
  if (pos + 2 > data.size()) ReadError();
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}

// A DV text: a lone U+0000 stands for an empty text.
std::u16string ReadDvString(std::span<const uint8_t> data, int32_t& pos) {
  std::u16string text;
  // The library's own exceptions pass through with their message, while any other standard
  // exception becomes the record reading error. A damaged text is thus reported like any other
  // short read.
  try {
    text = ReadBiff8Text(data, pos, 2);
  } catch (const ESarvexXlsAdapterException&) {
    throw;
  } catch (const std::exception&) {
    ReadError();
  }
  if (text.size() == 1 && text[0] == u'\0') text.clear();
  return text;
}

// The inverse of ReadDvString: an empty text is written as one U+0000, and a longer one is cut to
// maxLength UTF-16 units. The cut happens only in what is written; the rule keeps its full text.
std::u16string DvString(std::u16string_view text, int32_t maxLength) {
  if (text.empty()) return std::u16string(1, u'\0');
  return std::u16string(text.substr(0, static_cast<size_t>(maxLength)));
}

// BIFF8 strings of a DV record: 16-bit count, option byte, 8- or 16-bit characters.
void WriteDvString(IDataStream& stream, std::u16string_view text) {
  std::vector<uint8_t> bytes;
  AppendBiff8Text(bytes, text, 2);
  stream.Write(bytes, static_cast<int32_t>(bytes.size()));
}

bool Inside(const TXlsCellRange& inner, const TXlsCellRange& outer) {
  return inner.Top >= outer.Top && inner.Bottom <= outer.Bottom && inner.Left >= outer.Left &&
         inner.Right <= outer.Right;
}

// A DV record keeps a relative reference as a plain reference holding the offset from the
// rule's first cell (wrapped into the BIFF8 grid); the model keeps offset tokens, which print and
// evaluate from whatever cell they are given.
std::unique_ptr<TParsedTokenList> WithOffsetTokens(std::unique_ptr<TParsedTokenList> list) {
  // A null list, meaning no formula, goes back as it came.
  if (!list) return list;
  TParsedTokenList::TTokenArray tokens;
  tokens.reserve(static_cast<size_t>(list->Count()));
  for (int32_t i = 0; i < list->Count(); ++i) {
    TBaseParsedToken* token = list->GetToken(i);
    std::unique_ptr<TBaseParsedToken> offset;
    // The exact type is compared, so a token of a derived class is left alone even when it shares
    // the base id. Adding 8 to the id turns a reference into its offset form and keeps the operand
    // class: 0x24 becomes 0x2C and 0x44 becomes 0x4C.
    if (token->GetBaseId() == 0x24 && typeid(*token) == typeid(TRefToken)) {
      const auto& r = static_cast<const TRefToken&>(*token);
      // A fully absolute reference names the same cell from everywhere, so it stays a plain token.
      // One relative part is enough to need the offset form.
      if (!r.RowAbs || !r.ColAbs)
        offset = std::make_unique<TRefNToken>(r.GetId() + 8, r.Row, r.Col, r.RowAbs, r.ColAbs, 1);
    } else if (token->GetBaseId() == 0x25 && typeid(*token) == typeid(TAreaToken)) {
      const auto& a = static_cast<const TAreaToken&>(*token);
      if (!a.Row1Abs || !a.Col1Abs || !a.Row2Abs || !a.Col2Abs)
        offset = std::make_unique<TAreaNToken>(a.GetId() + 8, a.Row1, a.Col1, a.Row1Abs, a.Col1Abs, a.Row2, a.Col2,
                                               a.Row2Abs, a.Col2Abs, 1);
    }
    if (!offset) {
      tokens.push_back(token);
      continue;
    }
    // The old token is freed here while the old list still points at it, so that list must not be
    // read at this index again before it is emptied below.
    TBaseParsedToken::FreeToken(token);
    // The list made from the array owns its tokens.
    tokens.push_back(offset.get());
    // Ownership is given up only after the pointer is in the array. The reserve above keeps
    // push_back from reallocating, so nothing can throw between the two steps.
    static_cast<void>(offset.release());
  }
  // The tokens now belong to the new array. Emptying the old list without destroying them prevents
  // a second free when it goes out of scope on return.
  list->ClearAndNotDestroy();
  return std::make_unique<TParsedTokenList>(std::move(tokens));
}

// The plain tokens a DV record holds. A relative reference whose cell, seen from the rule's
// first cell, lies outside the BIFF8 grid raises the grid's row or column error.
std::unique_ptr<TParsedTokenList> WithPlainTokens(const TParsedTokenList& formula, int32_t baseRow, int32_t baseCol) {
  // Works on a clone because the conversion below rewrites tokens in place, and the rule has to
  // keep its offset tokens after a save.
  std::unique_ptr<TParsedTokenList> copy(formula.Clone(false, nullptr));
  for (int32_t i = 0; i < copy->Count(); ++i) {
    const TBaseParsedToken* token = copy->GetToken(i);
    // Adds the offset to the base cell and checks only the relative parts. With baseRow 0 and a
    // row offset of -1 the sum is -1, which is outside the grid. The sum is made in 64 bits so
    // that a large offset cannot overflow.
    const auto check = [&](int32_t row, bool rowAbs, int32_t col, bool colAbs) {
      if (!rowAbs) Biff8Utils::CheckRow(static_cast<int64_t>(baseRow) + row);
      if (!colAbs) Biff8Utils::CheckCol(static_cast<int64_t>(baseCol) + col);
    };
    if (const auto* r = dynamic_cast<const TRefNToken*>(token)) check(r->Row, r->RowAbs, r->Col, r->ColAbs);
    if (const auto* a = dynamic_cast<const TAreaNToken*>(token)) {
      check(a->Row1, a->Row1Abs, a->Col1, a->Col1Abs);
      check(a->Row2, a->Row2Abs, a->Col2, a->Col2Abs);
    }
  }
  // Converting from cell 0,0 leaves the bare offset in the plain token, which is the form
  // WithOffsetTokens reads back. Using the real base cell here would store the target cell
  // instead.
  TTokenManipulator::ArrangeSharedFormulas(*copy, 0, 0, 1);
  return copy;
}

} // namespace

TDataValidation::TDataValidation() {
  RangeValueList = std::make_unique<TRangeValuesList>(MaxRangesPerRecord, true, true, true, true);
}

// Restores the values the members are declared with; note that ErrorStyle goes back to 2, not 0. A
// new field needs its reset here too, or a reload would carry over its earlier value.
void TDataValidation::Clear() {
  RangeValueList->Clear();
  DataType = 0;
  ConditionType = 0;
  Formula1.reset();
  Formula2.reset();
  AllowBlank = CellDropDown = StringList = ShowErrorMessage = ShowInputMessage = false;
  ErrorTitle.clear();
  ErrorText.clear();
  PromptTitle.clear();
  PromptText.clear();
  ErrorStyle = 2;
  ImeMode = 0;
  Formula1Reserved = Formula2Reserved = 0;
}

// ---- BIFF8

void TDataValidation::LoadFromBiff8(TWorkbookGlobals* globals, std::span<const uint8_t> data) {
  // Needed before reading: a formula of size 0 leaves its member untouched, and rectangles are
  // appended to whatever the list already holds.
  Clear();
  // The 32-bit flag field is read as two words, so bit 16 of the field is bit 0 of high.
  const uint16_t low = Word(data, 0), high = Word(data, 2);
  DataType = low & 0x0F;
  ErrorStyle = (low >> 4) & 0x07;
  StringList = (low & 0x80) != 0;
  AllowBlank = (low & 0x100) != 0;
  // The stored bit suppresses the drop-down, so it is inverted here and inverted again in
  // WriteHeader.
  CellDropDown = (low & 0x200) == 0;
  // These eight bits straddle the two words: six come from low and two from high. For 0xC5 the low
  // part gives 0x05 and the high part 3, and 3 << 6 is 0xC0.
  ImeMode = ((low >> 10) & 0x3F) | ((high & 0x03) << 6);
  ShowInputMessage = (high & 0x04) != 0;
  ShowErrorMessage = (high & 0x08) != 0;
  ConditionType = (high >> 4) & 0x0F;
  int32_t pos = 4;
  // The order is prompt title, error title, prompt text, error text, with each call advancing pos.
  // WriteHeader writes them in the same order.
  PromptTitle = ReadDvString(data, pos);
  ErrorTitle = ReadDvString(data, pos);
  PromptText = ReadDvString(data, pos);
  ErrorText = ReadDvString(data, pos);

  INameRecordList* names = globals ? globals->Names.get() : nullptr;
  TFunctionCache* cache = globals ? globals->FunctionCache.get() : nullptr;
  // Reads one formula block: a token size, a reserved word kept so that a save can write it back,
  // then the tokens. An absent formula still has the first four bytes, so pos moves past them
  // before the size is tested.
  const auto readFormula = [&](std::unique_ptr<TParsedTokenList>& formula, uint16_t& reserved) {
    const int32_t size = Word(data, static_cast<size_t>(pos));
    reserved = Word(data, static_cast<size_t>(pos) + 2);
    pos += 4;
    if (size == 0) return;
    if (static_cast<size_t>(pos) + static_cast<size_t>(size) > data.size()) ReadError();
    bool hasSubtotal = false, hasAggregate = false;
    formula = TTokenManipulator::CreateFromBiff8(names, -1, -1, cache, true, data, pos, size, hasSubtotal,
                                                 hasAggregate);
    // The tokens' extra data (array constants) follows them; it is as long as it writes back.
    const int32_t written = formula ? TTokenManipulator::TotalSizeWithArray(*formula, TFormulaType::DataValidation) : 0;
    formula = WithOffsetTokens(std::move(formula));
    // The stored size covers the tokens alone, while written also counts the array data behind
    // them. With size 20 and written 35, the next field starts 35 bytes on; without array data the
    // stored size is enough. The measure is taken before WithOffsetTokens, on the tokens as the
    // record holds them.
    pos += std::max(size, written);
    if (static_cast<size_t>(pos) > data.size()) ReadError();
  };
  readFormula(Formula1, Formula1Reserved);
  readFormula(Formula2, Formula2Reserved);

  const size_t count = Word(data, static_cast<size_t>(pos));
  pos += 2;
  // One check covers the whole table, eight bytes per rectangle, before any rectangle is added.
  // The count is at most 65535, so the product cannot overflow.
  if (static_cast<size_t>(pos) + 8 * count > data.size()) ReadError();
  for (size_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(pos) + 8 * i;
    const int32_t top = Word(data, at), bottom = Word(data, at + 2), left = Word(data, at + 4), right = Word(data, at + 6);
    if (bottom < top || right < left) continue; // not a rectangle: no cell is covered by it
    // Only the bottom and right edges are expanded; top and left are kept as read. Adding without
    // joining preserves the record's own rectangles and their order.
    AddRangeForced(TXlsCellRange(top, left, Biff8Utils::ExpandBiff8Row(bottom), Biff8Utils::ExpandBiff8Col(right)));
  }
}

// Formulas need the workbook's globals, which the loader does not hand out: the XLS loader reads
// DV records through LoadFromBiff8, and here a record with formulas is refused.
void TDataValidation::LoadFromStream(TBaseRecordLoader*, TxBaseRecord& record) {
  // The pieces are joined in chain order into a copy, since LoadFromBiff8 needs one continuous
  // body and the record itself stays unchanged.
  std::vector<uint8_t> data = record.Data;
  for (const TContinueRecord* piece = record.Continue.get(); piece; piece = piece->Continue.get())
    data.insert(data.end(), piece->Data.begin(), piece->Data.end());
  LoadFromBiff8(nullptr, data);
}

void TDataValidation::CheckNullFormulas() const {
  // Type 0 needs no formula at all, so even a rule without any passes.
  if (DataType == 0) return;
  if (!Formula1 || Formula1->Count() == 0) XlsMessages::ThrowException(XlsErr{75});
  // A second formula is required only for conditions 0 and 1, and not for types 3 and 7. Type 1
  // with condition 0 and no Formula2 raises error 76; the same rule with condition 2 passes.
  if (DataType != 3 && DataType != 7 && (ConditionType == 0 || ConditionType == 1) &&
      (!Formula2 || Formula2->Count() == 0))
    XlsMessages::ThrowException(XlsErr{76});
}

// Measures always and writes only when given a stream. Both uses share the same prepared texts and
// formula bytes, which keeps the length announced in the record header equal to what follows.
// Measuring can therefore raise the same missing formula and grid errors as writing.
void TDataValidation::WriteHeader(TWorkbookGlobals* globals, IDataStream* dataStream, int32_t& headerSize) const {
  CheckNullFormulas();
  const std::u16string texts[4] = {DvString(PromptTitle, MaxPromptTitleLen), DvString(ErrorTitle, MaxErrorTitleLen),
                                   DvString(PromptText, MaxPromptTextLen), DvString(ErrorText, MaxErrorTextLen)};
  INameRecordList* names = globals ? globals->Names.get() : nullptr;
  std::vector<uint8_t> fmla[2];
  int32_t rpn[2] = {0, 0};
  const TParsedTokenList* formulas[2] = {Formula1.get(), Formula2.get()};
  // The base cell comes from the whole area, even when only some rectangles are being saved,
  // because the formulas' offsets count from there.
  int32_t baseRow = 0, baseCol = 0;
  MinCell(baseRow, baseCol);
  for (int k = 0; k < 2; ++k)
    if (formulas[k] && formulas[k]->Count() > 0)
      fmla[k] = TFormulaConvertInternalToBiff8::GetTokenData(names, *WithPlainTokens(*formulas[k], baseRow, baseCol),
                                                             TFormulaType::DataValidation, rpn[k]);
  // The fixed part is 4 bytes of flags plus a size and a reserved word of 2 bytes each for both
  // formulas, which makes 4 + 8.
  headerSize = 4 + 8 + static_cast<int32_t>(fmla[0].size() + fmla[1].size());
  for (const std::u16string& t : texts) headerSize += Biff8TextSize(t, 2);
  if (!dataStream) return;
  // Each number is masked to its field's width, so an oversized value cannot spill into the
  // neighbouring flags. The shifts mirror the ones in LoadFromBiff8, and any change must be made
  // in both.
  const uint32_t flags = static_cast<uint32_t>(DataType & 0x0F) | (static_cast<uint32_t>(ErrorStyle & 0x07) << 4) |
                         (StringList ? 0x80u : 0u) | (AllowBlank ? 0x100u : 0u) | (CellDropDown ? 0u : 0x200u) |
                         (static_cast<uint32_t>(ImeMode & 0xFF) << 10) | (ShowInputMessage ? 0x40000u : 0u) |
                         (ShowErrorMessage ? 0x80000u : 0u) | (static_cast<uint32_t>(ConditionType & 0x0F) << 20);
  dataStream->Write32(flags);
  for (const std::u16string& t : texts) WriteDvString(*dataStream, t);
  const uint16_t reserved[2] = {Formula1Reserved, Formula2Reserved};
  for (int k = 0; k < 2; ++k) {
    // The size stored is rpn, the length of the tokens alone, while the bytes written next may
    // also include array data. The loader finds the end of that data by measuring it.
    dataStream->Write16(static_cast<uint16_t>(rpn[k]));
    dataStream->Write16(reserved[k]);
    if (!fmla[k].empty()) dataStream->Write(fmla[k], static_cast<int32_t>(fmla[k].size()));
  }
}

int32_t TDataValidation::HeaderSize() const {
  int32_t size = 0;
  WriteHeader(nullptr, nullptr, size);
  return size;
}

Biff8Utils::TXlsFit TDataValidation::XlsRanges(std::vector<TXlsCellRange>& ranges) const {
  int32_t baseRow = 0, baseCol = 0;
  MinCell(baseRow, baseCol);
  return Biff8Utils::FitInXlsGrid(Ranges(), baseRow, baseCol, false, ranges);
}

std::vector<TXlsCellRange> TDataValidation::RangesInside(const TXlsCellRange* range) const {
  // Left out of XLS files: the save reports it on the trace.
  if (NotInXls()) return {};
  // Without a range, the area is fitted to the XLS grid. With one, a rectangle is taken whole or
  // not at all: A1:B5 is dropped for a range of A1:B4 rather than cut.
  std::vector<TXlsCellRange> result;
  if (!range) {
    XlsRanges(result);
    return result;
  }
  result = Ranges();
  std::erase_if(result, [&](const TXlsCellRange& r) { return !Inside(r, *range); });
  return result;
}

int32_t TDataValidation::RecordCount(const TXlsCellRange* range) const {
  const size_t n = RangesInside(range).size();
  // Rounds up to whole records: 432 rectangles give 431 / 432 + 1 = 1, and 433 give 2. Zero is
  // handled apart, since the formula would give 1.
  return n == 0 ? 0 : static_cast<int32_t>((n - 1) / MaxRangesPerRecord + 1);
}

int64_t TDataValidation::TotalSize(const TXlsCellRange* range) const {
  const int64_t n = static_cast<int64_t>(RangesInside(range).size());
  if (n == 0) return 0;
  const int64_t records = (n - 1) / MaxRangesPerRecord + 1;
  // The 6 is the 4-byte record header plus the 2-byte rectangle count. With a header size of 50
  // and 433 rectangles, this is 2 * 56 + 3464 = 3576 bytes.
  return records * (HeaderSize() + 6) + 8 * n;
}

void TDataValidation::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  const std::vector<TXlsCellRange> ranges = RangesInside(range);
  // Leaves before the header is measured, so a rule with nothing to write raises no formula
  // errors.
  if (ranges.empty()) return;
  int32_t headerSize = 0;
  WriteHeader(saveData.Globals, nullptr, headerSize);
  // Each batch becomes a complete record that repeats the flags, texts and formulas; 433
  // rectangles give records of 432 and 1.
  for (size_t first = 0; first < ranges.size(); first += MaxRangesPerRecord) {
    const size_t n = std::min<size_t>(MaxRangesPerRecord, ranges.size() - first);
    dataStream.WriteHeader(RecordId, static_cast<uint16_t>(headerSize + 2 + 8 * n));
    WriteHeader(saveData.Globals, &dataStream, headerSize);
    dataStream.Write16(static_cast<uint16_t>(n));
    for (size_t i = first; i < first + n; ++i) {
      const TXlsCellRange& r = ranges[i];
      // The record order is top, bottom, left, right, unlike the top, left, bottom, right of the
      // range constructors.
      dataStream.Write16(static_cast<uint16_t>(Biff8Utils::CheckAndContractBiff8Row(r.Top)));
      dataStream.Write16(static_cast<uint16_t>(Biff8Utils::CheckAndContractBiff8Row(r.Bottom)));
      dataStream.Write16(static_cast<uint16_t>(Biff8Utils::CheckAndContractBiff8Col(r.Left)));
      dataStream.Write16(static_cast<uint16_t>(Biff8Utils::CheckAndContractBiff8Col(r.Right)));
    }
  }
}

// ---- settings

namespace {

// An explicit list is kept with its items separated by U+0000, as BIFF8 holds it; texts give
// the items separated by commas inside one string literal.
bool IsStringLiteral(std::u16string_view text) {
  // A leading "=" is optional. A quote between the outer two disqualifies the text, so "yes,no" is
  // a literal while "a"&"b" is not, although it also starts and ends with a quote.
  if (!text.empty() && text[0] == u'=') text.remove_prefix(1);
  return text.size() >= 2 && text.front() == u'"' && text.back() == u'"' &&
         text.substr(1, text.size() - 2).find(u'"') == std::u16string_view::npos;
}

std::unique_ptr<TParsedTokenList> ParseDvFormula(std::u16string text, TExcelFile* workbook, int32_t sheet,
                                                 bool isXlsx, bool apiFlag, int32_t baseRow, int32_t baseCol,
                                                 TFmReturnType returnType, bool listItems, XlsErr tooLong) {
  if (text.empty()) return nullptr;
  // XLSX files hold longer formulas; only a DV record has the limit, and an XLS save leaves out
  // a rule it cannot hold.
  if (!isXlsx && static_cast<int32_t>(text.size()) > TDataValidation::MaxFormulaTextLen)
    XlsMessages::ThrowException(tooLong, {text});
  // Every comma can be replaced because a literal holds nothing but its items: "yes,no" becomes
  // yes and no with U+0000 between them. This must follow the length check and precede the parse.
  if (listItems && IsStringLiteral(text)) std::replace(text.begin(), text.end(), u',', u'\0');
  if (text[0] != u'=') text.insert(0, 1, u'=');
  // Relative references become offsets from the base cell: A1 for the API's texts.
  TFormulaConvertTextToInternal parser(workbook, sheet, false, std::move(text), !isXlsx && !apiFlag, true, false,
                                       std::u16string(), returnType, false);
  // These settings have to be made before Parse. A base of -1, meaning none, is raised to 0 so
  // that references then count from A1.
  parser.SetReadingCFsOrDVs();
  if (isXlsx) parser.SetReadingXlsx(nullptr);
  parser.SetStartForRelativeRefs(std::max(baseRow, 0), std::max(baseCol, 0));
  parser.Parse();
  return parser.GetTokens();
}

} // namespace

std::unique_ptr<TDataValidation> TDataValidation::CreateFromData(const TDataValidationInfo& info, TExcelFile* workbook,
                                                                 int32_t sheet, bool isXlsx, bool apiFlag,
                                                                 int32_t baseRow, int32_t baseCol) {
  // The new rule covers no cells yet; its area has to be added separately.
  auto dv = std::make_unique<TDataValidation>();
  dv->DataType = info.ValidationType;
  dv->ConditionType = info.Condition;
  dv->AllowBlank = info.IgnoreEmptyCells;
  dv->CellDropDown = info.InCellDropDown;
  dv->StringList = info.ExtraFlag;
  dv->ShowErrorMessage = info.ShowErrorBox;
  dv->ErrorTitle = info.ErrorBoxCaption;
  dv->ErrorText = info.ErrorBoxText;
  dv->ShowInputMessage = info.ShowInputBox;
  dv->PromptTitle = info.InputBoxCaption;
  dv->PromptText = info.InputBoxText;
  dv->ErrorStyle = info.ErrorIcon;
  dv->ImeMode = info.ImeMode;
  const bool list = info.ValidationType == static_cast<int32_t>(TDataValidationDataType::List);
  dv->Formula1 = ParseDvFormula(info.FirstFormula, workbook, sheet, isXlsx, apiFlag, baseRow, baseCol,
                                GetDvReturnType(info.ValidationType), list, XlsErr{73});
  // A literal list sets the flag whatever ExtraFlag says, because its items were just stored with
  // U+0000 separators.
  if (list && info.FirstFormula.size() > 0 && IsStringLiteral(info.FirstFormula)) dv->StringList = true;
  dv->Formula2 = ParseDvFormula(info.SecondFormula, workbook, sheet, isXlsx, apiFlag, baseRow, baseCol,
                                TFmReturnType::Value, false, XlsErr{74});
  // Rules from XLSX are accepted without this check, but WriteHeader makes it when such a rule is
  // saved to XLS.
  if (!isXlsx) dv->CheckNullFormulas();
  return dv;
}

TDataValidationInfo TDataValidation::GetDataValidationInfo(const TWorkbookGlobals* globals, bool isXlsx) const {
  TDataValidationInfo info;
  info.ValidationType = DataType;
  info.Condition = ConditionType;
  int32_t baseRow = 0, baseCol = 0;
  // Uses the area's base cell for XLSX, so relative references print as seen from the rule's first
  // cell. Otherwise the base stays 0,0.
  if (isXlsx) MinCell(baseRow, baseCol);
  const auto print = [&](const TParsedTokenList* formula) -> std::u16string {
    if (!formula || formula->Count() == 0) return {};
    // A list of an XLSX rule may be longer than a text constant of a cell's formula.
    std::u16string text = TFormulaConvertInternalToText::AsString(
        formula, baseRow, baseCol, nullptr, const_cast<TWorkbookGlobals*>(globals), 0, isXlsx, false, false, isXlsx,
        nullptr);
    // Undoes the separator change made in ParseDvFormula, so a list goes back out with commas.
    std::replace(text.begin(), text.end(), u'\0', u',');
    return text;
  };
  info.FirstFormula = print(Formula1.get());
  info.SecondFormula = print(Formula2.get());
  info.IgnoreEmptyCells = AllowBlank;
  info.InCellDropDown = CellDropDown;
  info.ExtraFlag = StringList;
  info.ShowErrorBox = ShowErrorMessage;
  info.ErrorBoxCaption = ErrorTitle;
  info.ErrorBoxText = ErrorText;
  info.ShowInputBox = ShowInputMessage;
  info.InputBoxCaption = PromptTitle;
  info.InputBoxText = PromptText;
  info.ErrorIcon = ErrorStyle;
  info.ImeMode = ImeMode;
  return info;
}

namespace {
bool SameFormula(const TParsedTokenList* a, const TParsedTokenList* b) {
  // A null formula and one without tokens count as the same, so the comparison does not depend on
  // how an absent formula came about.
  const bool emptyA = !a || a->Count() == 0, emptyB = !b || b->Count() == 0;
  if (emptyA || emptyB) return emptyA == emptyB;
  return a->SameTokens(b);
}
} // namespace

// The reserved words are left out of the comparison, so rules that differ only there are still
// equal. A new setting has to be added here to keep differing rules apart.
bool TDataValidation::IsDvInfo(const TDataValidation& other) const {
  return DataType == other.DataType && ConditionType == other.ConditionType && AllowBlank == other.AllowBlank &&
         CellDropDown == other.CellDropDown && StringList == other.StringList && ErrorStyle == other.ErrorStyle &&
         ImeMode == other.ImeMode && ShowErrorMessage == other.ShowErrorMessage && ErrorTitle == other.ErrorTitle &&
         ErrorText == other.ErrorText && ShowInputMessage == other.ShowInputMessage &&
         PromptTitle == other.PromptTitle && PromptText == other.PromptText &&
         SameFormula(Formula1.get(), other.Formula1.get()) && SameFormula(Formula2.get(), other.Formula2.get());
}

namespace {
bool Has3dRefs(const TParsedTokenList* formula) {
  if (!formula) return false;
  for (int32_t i = 0; i < formula->Count(); ++i) {
    const int32_t base = formula->GetToken(i)->GetBaseId();
    // The 3-D reference and area tokens, and their error forms, which remain when the target is
    // gone.
    if (base == 0x3A || base == 0x3B || base == 0x3C || base == 0x3D) return true;
  }
  return false;
}
} // namespace

bool TDataValidation::Is2010Entry() const { return DataType == 3 && Has3dRefs(Formula1.get()); }

namespace {
bool HasLongText(const TParsedTokenList* formula) {
  if (!formula) return false;
  for (int32_t i = 0; i < formula->Count(); ++i)
    if (const auto* text = dynamic_cast<const TStrDataToken*>(formula->GetToken(i));
        text && static_cast<int32_t>(text->GetData().size()) > TDataValidation::MaxFormulaTextLen)
      return true;
  return false;
}
} // namespace

bool TDataValidation::HasLongTexts() const { return HasLongText(Formula1.get()) || HasLongText(Formula2.get()); }

std::unique_ptr<TRangeEntry> TDataValidation::MemberwiseClone() const {
  // Copies the settings by hand, since the copy constructor is deleted; a new field must be added
  // here. The formulas stay null and are filled in by DoCopyTo.
  auto copy = std::make_unique<TDataValidation>();
  copy->DataType = DataType;
  copy->ConditionType = ConditionType;
  copy->AllowBlank = AllowBlank;
  copy->CellDropDown = CellDropDown;
  copy->StringList = StringList;
  copy->ShowErrorMessage = ShowErrorMessage;
  copy->ErrorTitle = ErrorTitle;
  copy->ErrorText = ErrorText;
  copy->ShowInputMessage = ShowInputMessage;
  copy->PromptTitle = PromptTitle;
  copy->PromptText = PromptText;
  copy->ErrorStyle = ErrorStyle;
  copy->ImeMode = ImeMode;
  copy->Formula1Reserved = Formula1Reserved;
  copy->Formula2Reserved = Formula2Reserved;
  return copy;
}

std::unique_ptr<TRangeEntry> TDataValidation::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TRangeEntry> entry = TRangeEntry::DoCopyTo(sheetInfo);
  // The cast relies on the base class returning a TDataValidation, as MemberwiseClone makes it.
  auto& copy = static_cast<TDataValidation&>(*entry);
  const bool otherWorkbook = sheetInfo && sheetInfo->DiffWorkbook();
  TFunctionCache* cache =
      otherWorkbook && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
  const auto cloneFormula = [&](const std::unique_ptr<TParsedTokenList>& formula) -> std::unique_ptr<TParsedTokenList> {
    if (!formula) return nullptr;
    // The clone comes first so that the sheet adjustment changes only the copy's tokens. With a
    // null sheetInfo the formulas are cloned and left as they are.
    std::unique_ptr<TParsedTokenList> result(formula->Clone(otherWorkbook, cache));
    if (sheetInfo) TTokenManipulator::ArrangeInsertSheets(*result, *sheetInfo);
    return result;
  };
  copy.Formula1 = cloneFormula(Formula1);
  copy.Formula2 = cloneFormula(Formula2);
  return entry;
}

// ---- area

void TDataValidation::AddRange(const TXlsCellRange& range) {
  RangeValueList->AddAndMerge(std::make_unique<TExcelRange>(range.Top, range.Left, range.Bottom, range.Right));
}

void TDataValidation::AddRangeForced(const TXlsCellRange& range) {
  RangeValueList->AddForced(std::make_unique<TExcelRange>(range.Top, range.Left, range.Bottom, range.Right));
}

bool TDataValidation::Contains(int32_t row, int32_t col, TXlsCellRange& range) const {
  for (int32_t i = RangeValueList->Get_Count() - 1; i >= 0; --i) {
    const TExcelRange& r = *RangeValueList->Get_Item(i);
    if (r.Contains(row, col)) {
      range = r.ToXlsCellRange(true);
      return true;
    }
  }
  // A miss resets the result, so the caller is not left with a rectangle from an earlier search.
  range = TXlsCellRange::Null();
  return false;
}

void TDataValidation::MinCell(int32_t& row, int32_t& col) const {
  const TAddress base = RangeValueList->MinCellBase0();
  // A negative base is raised to 0, so formulas then count from A1.
  row = std::max(base.Row, 0);
  col = std::max(base.Col, 0);
}

// ---- following the sheet

void TDataValidation::ArrangeFormulasInsert(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                            TSheetInfo& sheetInfo) {
  for (auto* formula : {Formula1.get(), Formula2.get()})
    if (formula && formula->Count() > 0)
      TTokenManipulator::ArrangeInsertAndCopyRange(*formula, block, -1, -1, rowCount, colCount, 0, 0, sheetInfo, false,
                                                   nullptr);
}

void TDataValidation::ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                                         TSheetInfo& sheetInfo) {
  TRangeEntry::ArrangeInsertRange(block, rowCount, colCount, sheetInfo);
  ArrangeFormulasInsert(block, rowCount, colCount, sheetInfo);
}

void TDataValidation::InsertAndCopyArea(TRangeValuesList& list, const TXlsCellRange& source, int32_t destRow,
                                        int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode,
                                        TVevInsertMode insertMode, TSheetInfo& sheetInfo) const {
  // Works on the list passed in, not on the rule's own area, which lets the method be const.
  TRangeEntry::InsertAndCopyArea(list, source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  if (IsCopyMode(copyMode, TRangeCopyMode::Nothing)) return;
  int32_t minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
  // A repeat moves nothing: the source is read where it stands.
  const bool inserts = insertMode != TVevInsertMode::RepeatDown && insertMode != TVevInsertMode::RepeatRight;
  // The four bounds are outputs that CopyRangeInclusive requires; their values are not used here.
  list.CopyRangeInclusive(source, destRow, destCol, rowCount, colCount, inserts, minRow, maxRow, minCol, maxCol);
}

void TDataValidation::InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                         int32_t rowCount, int32_t colCount, int32_t copyMode,
                                         TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
  TRangeEntry::InsertAndCopyRange(source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
  // Repeats shift no cells, so the references stay valid and only the area changes.
  if (insertMode == TVevInsertMode::RepeatDown || insertMode == TVevInsertMode::RepeatRight) return;
  ArrangeFormulasInsert(source.OffsetForIns(destRow, destCol, insertMode), rowCount, colCount, sheetInfo);
}

void TDataValidation::MoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  TRangeEntry::MoveRange(block, newRow, newCol, sheetInfo);
  for (auto* formula : {Formula1.get(), Formula2.get()})
    if (formula && formula->Count() > 0)
      TTokenManipulator::ArrangeMoveRange(*formula, block, -1, -1, newRow, newCol, sheetInfo, nullptr);
}

void TDataValidation::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  // Only the formulas are updated here; the area is left alone.
  for (auto* formula : {Formula1.get(), Formula2.get()})
    if (formula && formula->Count() > 0) TTokenManipulator::UpdateDeletedRanges(*formula, deletedRanges);
}

} // namespace sarvex
