/*
 * Holds one formula cell: its tokens, its last result and, on the first cell of an array formula
 * or what-if table, the Array or Table record describing the whole area. Records are built from
 * BIFF8 bytes or from ready tokens, and members of a shared formula get tokens of their own
 * through MixShared. The same state is saved to BIFF8, where the size methods must agree with what
 * is written, or to XLSX, where tokens become text. Structural edits change both the cell's
 * position and the references in its tokens, the latter worked out from the position before the
 * edit.
 */
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/StructRefAreas.h"

#include <cstring>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/INameRecordList.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XlsxCellOutput.h"

namespace sarvex {

namespace {
// MovePosition passes both messages the 1-based position asked for and the highest one allowed.
constexpr XlsErr ErrTooManyRows{49};
constexpr XlsErr ErrTooManyColumns{50};
constexpr int32_t SubtotalId = 344;
constexpr int32_t AggregateId = 515;

[[noreturn]] void Invalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// Globals may be null, in which case tokens are read without a function cache.
TFunctionCache* CacheOf(TWorkbookGlobals* globals) { return globals ? globals->FunctionCache.get() : nullptr; }

// Tells which error bytes DecodeResult may cast to the error enumeration; with any other code the
// result stays empty.
bool IsKnownError(uint8_t code) {
  switch (code) {
  case 0x00: case 0x07: case 0x0F: case 0x17: case 0x1D: case 0x24: case 0x2A: case 0x2B:
    return true;
  default:
    return false;
  }
}

void AppendCellRef(std::u16string& text, int32_t row, int32_t col) {
  char16_t letters[4];
  int32_t n = 0;
  // Columns count in base 26 without a zero digit, hence the minus one in both steps. Letters come
  // out last first: column 27 starts as 28, gives B, goes on with 1, gives A, and is read
  // backwards as AB.
  for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char16_t>(u'A' + (c - 1) % 26);
  while (n > 0) text += letters[--n];
  // Widened to 64 bits so that adding one cannot overflow.
  for (char c : std::to_string(static_cast<int64_t>(row) + 1)) text += static_cast<char16_t>(c);
}

std::u16string CellRef(int32_t row, int32_t col) {
  std::u16string text;
  AppendCellRef(text, row, col);
  return text;
}

// The defined names formulas of these globals read and write: through them BIFF8 calls of the
// "_xlfn." add-in names read back as the newer functions they stand for, and are written so.
INameRecordList* FormulaNames(TWorkbookGlobals* globals) { return globals ? globals->Names.get() : nullptr; }

// ---- The formula model's services for stored formulas: text, shared formulas and reference
// adjustment. Each is called from here only.

// The formula text of a cell for the workbook API: "=" first, A1 or R1C1 references. The cell
// list gives the array formulas, what-if tables, sheet references and names the text names.
std::u16string CellFormulaText(const TParsedTokenList& tokens, int32_t row, int32_t col, const ICellList* cells,
                               bool r1c1) {
  TWState state;
  state.ReferenceStyle = r1c1 ? 1 : 0;
  return TFormulaConvertInternalToText::AsString(&tokens, row, col, cells,
                                                 cells ? cells->Get_FormulaGlobals() : nullptr, 0, false, false,
                                                 false, false, &state);
}

// The formula text of a cell for an XLSX "f" element: no "=", A1 references, string constants
// cut at the XLSX limit.
std::u16string XlsxFormulaText(const TParsedTokenList& tokens, int32_t row, int32_t col, const ICellList* cells) {
  return TFormulaConvertInternalToText::AsString(&tokens, row, col, cells,
                                                 cells ? cells->Get_FormulaGlobals() : nullptr,
                                                 TVevConsts::Get_Max_FormulaStringConstant(), true, false, false, true,
                                                 nullptr);
}

// Relative references of a shared formula fixed for the cell (row, col).
void ArrangeSharedTokens(TParsedTokenList& tokens, int32_t row, int32_t col) {
  TTokenManipulator::ArrangeSharedFormulas(tokens, row, col, 1); // the BIFF8 grid
}
} // namespace

// ---- BIFF8 form of the tokens

std::unique_ptr<TParsedTokenList> TFormulaBiff8::Read(TWorkbookGlobals* globals, int32_t row, int32_t col,
                                                      std::span<const uint8_t> data, int32_t start, int32_t length,
                                                      bool relative, bool& hasSubtotal, bool& hasAggregate) {
  // The sum is made in size_t after both signs are checked, so a large length cannot wrap around
  // and pass the test.
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > data.size()) Invalid();
  return TTokenManipulator::CreateFromBiff8(FormulaNames(globals), row, col, CacheOf(globals), relative, data, start,
                                            length, hasSubtotal, hasAggregate);
}

// TotalSizeNoHeaders adds this figure to the record size, so it has to match the bytes Write puts
// out for the same tokens.
int32_t TFormulaBiff8::Size(TParsedTokenList& tokens) {
  return TTokenManipulator::TotalSizeWithArray(tokens, TFormulaType::Normal);
}

void TFormulaBiff8::Write(TWorkbookGlobals* globals, IDataStream& dataStream, TParsedTokenList& tokens,
                          int32_t row) {
  TStructRefAreas areas(globals, row, true);
  TTokenManipulator::SaveToStream(FormulaNames(globals), dataStream, TFormulaType::Normal, true, tokens, &areas);
}

// ---- creation

std::unique_ptr<TFormulaRecord> TFormulaRecord::Create(int32_t row, int32_t col, const TXlsCellRange& arrayRange,
                                                       std::unique_ptr<TParsedTokenList> tokens,
                                                       std::unique_ptr<TParsedTokenList> arrayTokens,
                                                       const TFormula& formula, int32_t optionFlags, bool,
                                                       int32_t arrayOptions, bool bx) {
  std::unique_ptr<TFormulaRecord> result(new TFormulaRecord());
  result->Row = row;
  result->Col = col;
  // Tokens is set even when none are given, because saving and the structural edits dereference it
  // without a test.
  result->Tokens = tokens ? std::move(tokens) : std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
  if (arrayTokens)
    result->Array = std::make_unique<TArrayRecord>(0x0221, std::move(arrayTokens), arrayRange, arrayOptions);
  result->Result = formula.Result;
  result->OptionFlags = optionFlags;
  result->Set_bx(bx);
  // The result handed in counts as calculated. While this flag is set, SaveToStream writes zeros
  // in place of Chn.
  result->Set_Recalculated(true);
  // Ready tokens bring no subtotal flags with them, unlike tokens read from BIFF8, so the list is
  // searched here.
  result->FindSubtotal();
  return result;
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromFakeBiff4(TWorkbookGlobals* globals,
                                                                    std::span<const uint8_t> data) {
  return CreateFromBiff8(globals, data);
}

std::unique_ptr<TFormulaRecord> TFormulaRecord::CreateFromBiff8(TWorkbookGlobals* globals,
                                                                std::span<const uint8_t> data) {
  // The fixed part takes 22 bytes: row at 0, column at 2, result at 6, options at 14, Chn at 16
  // and token length at 20. The tokens follow at 22, and TFormulaBiff8::Read checks that their
  // length fits the data.
  if (data.size() < 22) Invalid();
  std::unique_ptr<TFormulaRecord> result(new TFormulaRecord());
  result->Row = data[0] | (data[1] << 8);
  result->Col = data[2] | (data[3] << 8);
  result->Result = DecodeResult(data.subspan(6, 8));
  result->OptionFlags = data[14] | (data[15] << 8);
  std::array<uint8_t, 4> chn{};
  // Kept byte for byte, so that a formula not recalculated since loading is saved with the same
  // four bytes.
  std::memcpy(chn.data(), data.data() + 16, 4);
  result->Chn = chn;
  const int32_t length = data[20] | (data[21] << 8);
  bool hasSubtotal = false, hasAggregate = false;
  result->Tokens = TFormulaBiff8::Read(globals, result->Row, result->Col, data, 22, length, false, hasSubtotal,
                                       hasAggregate);
  // The reader reports both functions while it goes through the tokens, which saves a FindSubtotal
  // pass.
  result->Set_HasSubtotal(hasSubtotal);
  result->Set_HasAggregate(hasAggregate);
  return result;
}

TFormulaRecord::~TFormulaRecord() = default;

// Copies the formula with its result and deep copies of tokens, array and table. The cache links
// are not copied, so the copy has to be added to a cache on its own, and the string record is made
// again on demand.
std::unique_ptr<TBaseRecord> TFormulaRecord::MemberwiseClone() const {
  std::unique_ptr<TFormulaRecord> copy(new TFormulaRecord());
  copy->Tokens = CloneData();
  copy->Chn = Chn;
  copy->StateFlags = StateFlags;
  copy->ExtraFlags = ExtraFlags;
  if (Table) copy->Table = std::make_unique<TTableRecord>(*Table);
  if (Array) copy->Array.reset(static_cast<TArrayRecord*>(Array->MemberwiseClone().release()));
  copy->Row = Row;
  copy->Col = Col;
  copy->Result = Result;
  copy->OptionFlags = OptionFlags;
  return copy;
}

std::unique_ptr<TBaseRecord> TFormulaRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TFormulaRecord> copy(new TFormulaRecord());
  // A function cache is passed on only when the copy goes to another workbook, so that its tokens
  // use the destination's cache and not the source's. Within one workbook the tokens are cloned as
  // CloneData does it.
  TFunctionCache* cache = sheetInfo && sheetInfo->DiffWorkbook() ? CacheOf(sheetInfo->DestGlobals) : nullptr;
  copy->Tokens.reset(Tokens->Clone(cache != nullptr, cache));
  copy->Chn = Chn;
  copy->StateFlags = StateFlags;
  copy->ExtraFlags = ExtraFlags;
  if (Table) copy->Table = std::make_unique<TTableRecord>(*Table);
  if (Array) copy->Array.reset(static_cast<TArrayRecord*>(Array->DoCopyTo(sheetInfo).release()));
  copy->Row = Row;
  copy->Col = Col;
  copy->OptionFlags = OptionFlags;
  // The state flags were copied above, so the calculation marks of the source have to be taken off
  // again, on the copied array too. The copy then starts as not calculated.
  copy->NotRecalculating();
  copy->NotRecalculated();
  return copy;
}

std::unique_ptr<TParsedTokenList> TFormulaRecord::CloneData() const {
  return std::unique_ptr<TParsedTokenList>(Tokens->Clone(false, nullptr));
}

// Tells whether the formula is just a pointer to the first cell of a shared or array formula, and
// gives that cell as a key. The key stays 0 when the answer is false.
bool TFormulaRecord::IsExp(uint64_t& key) const {
  key = 0;
  if (!Tokens || Tokens->Count() != 1) return false;
  const auto* exp = dynamic_cast<const TExp_Token*>(Tokens->GetToken(0));
  if (!exp) return false;
  // Row 2 and column 3 give 0x0000000200000003. The casts to 32 unsigned bits keep a negative
  // column from spreading into the row half.
  key = (static_cast<uint64_t>(static_cast<uint32_t>(exp->Row)) << 32) + static_cast<uint32_t>(exp->Col);
  return true;
}

bool TFormulaRecord::Get_IsTableFormula() const {
  return Tokens && Tokens->Count() == 1 && dynamic_cast<const TTableToken*>(Tokens->GetToken(0)) != nullptr;
}

void TFormulaRecord::FindSubtotal() {
  bool subtotal = false, aggregate = false;
  // Without tokens the index starts at -1 and both flags end up false. They are set after the
  // whole pass, so flags left from earlier tokens are cleared too.
  for (int32_t i = Tokens ? Tokens->Count() - 1 : -1; i >= 0; --i) {
    const auto* function = dynamic_cast<const TBaseFunctionToken*>(Tokens->GetToken(i));
    if (!function || !function->GetFunctionData()) continue;
    const int32_t index = function->GetFunctionData()->Index();
    if (index == SubtotalId) subtotal = true;
    if (index == AggregateId) aggregate = true;
  }
  Set_HasSubtotal(subtotal);
  Set_HasAggregate(aggregate);
}

void TFormulaRecord::MixShared(const TParsedTokenList& sharedTokens, int32_t row) { MixShared(sharedTokens, row, Col); }

void TFormulaRecord::MixShared(const TParsedTokenList& sharedTokens, int32_t row, int32_t col) {
  // The shared tokens serve other cells as well, so this cell adjusts a copy. When the caller
  // passes this record's own list, it is adjusted in place.
  if (Tokens.get() != &sharedTokens) Tokens.reset(sharedTokens.Clone(false, nullptr));
  // The cell holds a full formula from here on, so it must no longer be marked as a member of a
  // shared one.
  OptionFlags &= ~0x08;
  try {
    ArrangeSharedTokens(*Tokens, row, col);
  } catch (const ETokenException& e) {
    // Positions are 0-based inside and 1-based in messages: row 4, column 2 is reported as 5 and
    // 3.
    XlsMessages::ThrowException(XlsErr::ErrBadFormula, {row + 1, col + 1, e.Token()});
  }
  // The tokens were replaced, so the flags found for the old ones no longer hold.
  FindSubtotal();
}

// ---- results

TSingleFormulaValue TFormulaRecord::DecodeResult(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return {};
  // Two 0xFF bytes at the top mark a result that is not a number. As a double they would be a NaN,
  // so ordinary numbers cannot be mistaken for one.
  if (bytes[6] != 0xFF || bytes[7] != 0xFF) {
    double number = 0;
    std::memcpy(&number, bytes.data(), 8);
    return TSingleFormulaValue(number);
  }
  switch (bytes[0]) {
  // Kind 0 has its text in a separate STRING record and kind 3 is an empty string; both begin as
  // an empty string here.
  case 0:
  case 3:
    return TSingleFormulaValue(std::u16string());
  case 1:
    return TSingleFormulaValue(bytes[2] == 1);
  case 2:
    if (IsKnownError(bytes[2])) return TSingleFormulaValue(static_cast<TVevFormulaErrorValue>(bytes[2]));
    return {};
  default:
    return {};
  }
}

// The reverse of DecodeResult. The value true becomes 01 00 01 00 00 00 FF FF, while numbers and
// dates fill all eight bytes as a double.
std::array<uint8_t, 8> TFormulaRecord::FormulaResultAsByteArray() const {
  std::array<uint8_t, 8> bytes{};
  if (Result.IsNumber() || Result.IsDateTime()) {
    const double number = Result.IsNumber() ? Result.AsNumber() : Result.AsDateTime();
    std::memcpy(bytes.data(), &number, 8);
    return bytes;
  }
  bytes[6] = 0xFF;
  bytes[7] = 0xFF;
  if (Result.IsString()) {
    // Kind 0 announces a STRING record after the formula, so it must be used exactly when
    // Get_HasStringRecord is true.
    bytes[0] = Result.AsString().empty() ? 3 : 0;
  } else if (Result.IsBoolean()) {
    bytes[0] = 1;
    bytes[2] = Result.AsBoolean() ? 1 : 0;
  } else if (Result.IsError()) {
    bytes[0] = 2;
    bytes[2] = static_cast<uint8_t>(Result.AsError());
  } else {
    // An empty result has no form of its own here and is written as error 0x2A; read back, it is
    // an error and not empty.
    bytes[0] = 2;
    bytes[2] = 0x2A;
  }
  return bytes;
}

void TFormulaRecord::ClearResult() {
  ClearChn();
  Result = TSingleFormulaValue::Empty();
}

void TFormulaRecord::ClearChn() {
  // The field is zeroed but stays present, so a record that had one still has one.
  if (Chn) Chn->fill(0);
}

void TFormulaRecord::SetFormulaResult(const TCellValue& value, bool) {
  Result = TSingleFormulaValue::Empty();
  switch (value.Kind) {
  // A formula that yields an empty cell shows 0, as in Excel.
  case TCellContentKind::Empty: Result = TSingleFormulaValue(0.0); break;
  case TCellContentKind::Number: Result = TSingleFormulaValue(value.Value); break;
  case TCellContentKind::DateTime: Result = TSingleFormulaValue::CreateDateTime(value.Value); break;
  case TCellContentKind::StringValue: Result = TSingleFormulaValue(value.Text.Value()); break;
  case TCellContentKind::Boolean: Result = TSingleFormulaValue(value.Value != 0); break;
  case TCellContentKind::Error:
    // The error code travels in the double of the cell value, hence the cast to an integer before
    // the one to the enumeration.
    Result = TSingleFormulaValue(static_cast<TVevFormulaErrorValue>(static_cast<int32_t>(value.Value)));
    break;
  case TCellContentKind::Formula: Result = TSingleFormulaValue(0.0); break;
  default: Result = TSingleFormulaValue(TVevFormulaErrorValue::ErrNA); break;
  }
}

bool TFormulaRecord::Get_HasStringRecord() const { return Result.IsString() && !Result.AsString().empty(); }

const TStringRecordData* TFormulaRecord::Get_StringRecord() const {
  // Rebuilt at every call from the current result. The pointer belongs to this record and is valid
  // until the next call; it is null when there is no text to store.
  FStringRecord.reset();
  if (Get_HasStringRecord()) FStringRecord = std::make_unique<TStringRecordData>(Result.AsString());
  return FStringRecord.get();
}

void TFormulaRecord::NotRecalculated() {
  Set_Recalculated(false);
  if (Array) Array->Recalculated = false;
}

void TFormulaRecord::NotRecalculating() {
  Set_Recalculating(false);
  if (Array) Array->Calculating = false;
}

// ---- BIFF8

int32_t TFormulaRecord::TotalSizeNoHeaders() const { return 6 + 16 + TFormulaBiff8::Size(*Tokens); }

int32_t TFormulaRecord::TotalSize() const {
  // The 4 bytes are the record header. The array, table and string records that SaveToStream
  // writes after the formula are added below, under the same conditions.
  int32_t total = TotalSizeNoHeaders() + 4;
  if (Table) total += Table->TotalSize();
  if (Array) total += Array->TotalSize();
  if (Get_HasStringRecord()) total += TStringRecordData(Result.AsString()).Get_Length();
  return total;
}

// Starts at the result, offset 6 of the record body; the header and the six bytes before the
// result are not written here. The row comes from the caller and is passed on to the tokens and
// the array, in place of the Row field.
void TFormulaRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  const std::array<uint8_t, 8> result = FormulaResultAsByteArray();
  dataStream.Write(result, 8);
  // Bit 0x02 is dropped on the way out; the field in memory keeps it.
  dataStream.Write16(static_cast<uint16_t>(OptionFlags & ~0x02));
  static constexpr std::array<uint8_t, 4> zeros{};
  // The stored bytes go out only while the formula has not been recalculated; otherwise four zeros
  // take their place.
  const bool keepChn = !Get_Recalculated() && Chn.has_value();
  dataStream.Write(keepChn ? std::span<const uint8_t>(*Chn) : std::span<const uint8_t>(zeros), 4);
  TFormulaBiff8::Write(saveData.Globals, dataStream, *Tokens, row);
  // The order matters: BIFF8 expects the array or table record right after its formula, and the
  // string result after those.
  if (Array) Array->SaveToStream(dataStream, row, Col, saveData);
  if (Table) Table->SaveToStream(dataStream);
  if (const TStringRecordData* text = Get_StringRecord()) text->SaveToStream(dataStream);
}

void TFormulaRecord::SaveToPxl(TPxlStream&, int32_t, TPxlSaveData&) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}

// ---- values

TCellValue TFormulaRecord::GetValue(TExcelFile*) const { return GetValue(nullptr, false, true); }

// Without cells the text is in A1 form whatever r1c1 says, and the span is the default one. With
// valuesOnly the text stays empty, which saves the conversion.
TCellValue TFormulaRecord::GetValue(const ICellList* cells, bool r1c1, bool valuesOnly) const {
  TFormula formula;
  formula.Result = Result;
  if (!valuesOnly) {
    try {
      formula.Text = CellFormulaText(*Tokens, Row, Col, cells, r1c1 && cells);
    } catch (const ESarvexException&) {
      // Tokens that cannot be turned into text must not keep the result from being read, so the
      // text becomes the formula sign followed by the ErrNA text.
      formula.Text = std::u16string(TFormulaMessages::TokenString(TFormulaToken::FormulaStart)) +
                     std::u16string(TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrNA));
    }
  }
  formula.Span = GetSpan(cells);
  return TCellValue(formula);
}

// Gives the result as a number with its kind: 1 number or date, 3 string, 4 boolean, 5 error, 0
// empty. A string returns 1 if it has text and 0 if not, and err stays 255 unless the result is an
// error.
double TFormulaRecord::GetNumericValue(int32_t& kind, int32_t& err) const {
  kind = 0;
  err = 255;
  if (Result.IsNumber() || Result.IsDateTime()) {
    kind = 1;
    return Result.IsNumber() ? Result.AsNumber() : Result.AsDateTime();
  }
  if (Result.IsString()) {
    kind = 3;
    return Result.AsString().empty() ? 0 : 1;
  }
  if (Result.IsBoolean()) {
    kind = 4;
    return Result.AsBoolean() ? 1 : 0;
  }
  if (Result.IsError()) {
    kind = 5;
    err = static_cast<int32_t>(Result.AsError());
  }
  return 0;
}

TFormulaSpan TFormulaRecord::GetSpan(const ICellList* cells) const {
  // Arrays and tables are found through the cell list, so without one the cell counts as standing
  // alone.
  if (!cells) return TFormulaSpan::Create();
  TArrayRecord* array = nullptr;
  TTableRecord* table = nullptr;
  int32_t rows = 0, cols = 0, masterRow = 0, masterCol = 0;
  if (HasArrayFormula(cells, array, rows, cols, masterRow, masterCol))
    return TFormulaSpan::Create(rows, cols, masterRow == Row && masterCol == Col);
  if (HasTableFormula(cells, table, rows, cols, masterRow, masterCol))
    return TFormulaSpan::Create(rows, cols, masterRow == Row && masterCol == Col);
  return TFormulaSpan::Create();
}

// A member, the first cell included, holds a single token naming the first cell of the array,
// where the cell list finds the array record. When it returns false, master is null and the other
// outputs are left unset.
bool TFormulaRecord::HasArrayFormula(const ICellList* cells, TArrayRecord*& master, int32_t& rowCount,
                                     int32_t& colCount, int32_t& masterRow, int32_t& masterCol) const {
  master = nullptr;
  if (!cells || !Tokens || Tokens->Count() != 1) return false;
  const auto* exp = dynamic_cast<const TExp_Token*>(Tokens->GetToken(0));
  // Shared formulas use the same token, so the token alone proves nothing: the array must also be
  // found at that cell.
  if (!exp || !cells->FoundArrayFormula(exp->Row, exp->Col, master) || !master) return false;
  rowCount = master->Get_RowCount();
  colCount = master->Get_ColCount();
  masterRow = exp->Row;
  masterCol = exp->Col;
  return true;
}

// Works as HasArrayFormula does, with the table token and the table record of the first cell.
bool TFormulaRecord::HasTableFormula(const ICellList* cells, TTableRecord*& master, int32_t& rowCount,
                                     int32_t& colCount, int32_t& masterRow, int32_t& masterCol) const {
  master = nullptr;
  if (!cells || !Tokens || Tokens->Count() != 1) return false;
  const auto* table = dynamic_cast<const TTableToken*>(Tokens->GetToken(0));
  if (!table || !cells->FoundTableFormula(table->Row, table->Col, master) || !master) return false;
  rowCount = master->Get_RowCount();
  colCount = master->Get_ColCount();
  masterRow = table->Row;
  masterCol = table->Col;
  return true;
}

// ---- XLSX

void TFormulaRecord::SaveToXlsx(IXlsxCellOutput& output, int32_t, bool dates1904, const ICellList* cells) const {
  // These attributes belong to the cell element the caller has open, so they must come before any
  // child element. Numbers and dates need none, as a number is the default type.
  if (Result.IsString()) output.WriteAtt(u"t", u"str");
  else if (Result.IsBoolean()) output.WriteAtt(u"t", u"b");
  else if (Result.IsError()) output.WriteAtt(u"t", u"e");

  // Members of an array or a table write only their value; the first cell writes the formula.
  const bool arrayMember = Get_IsArrayFormula();
  const bool tableMember = Get_IsTableFormula();
  // An ordinary formula passes because both member flags are false; the first cell of an area
  // passes because it holds the Array or Table record.
  if ((!arrayMember || Array) && (!tableMember || Table)) {
    output.WriteStartElement(u"f");
    std::u16string text;
    if (Array) {
      output.WriteAtt(u"t", u"array");
      std::u16string ref = CellRef(Row, Col);
      // An area of one cell is written as a single reference. For 3 rows and 2 columns at row 1,
      // column 1, the range runs from B2 to C4; the minus one is there because the first cell
      // counts.
      if (Array->Get_RowCount() > 1 || Array->Get_ColCount() > 1)
        ref += std::u16string(TFormulaMessages::TokenString(TFormulaToken::RangeSep)) +
               CellRef(Row + Array->Get_RowCount() - 1, Col + Array->Get_ColCount() - 1);
      output.WriteAtt(u"ref", ref);
      if ((Array->Options & 1) != 0) output.WriteAtt(u"aca", u"1");
      text = XlsxText(cells);
    } else if (Table) {
      output.WriteAtt(u"t", u"dataTable");
      std::u16string ref = CellRef(Row, Col);
      if (Table->Get_RowCount() > 1 || Table->Get_ColCount() > 1)
        ref += std::u16string(TFormulaMessages::TokenString(TFormulaToken::RangeSep)) +
               CellRef(Row + Table->Get_RowCount() - 1, Col + Table->Get_ColCount() - 1);
      output.WriteAtt(u"ref", ref);
      if (Table->Get_CellInputIsRow()) output.WriteAtt(u"dtr", u"1");
      if (Table->Get_Has2Entries()) output.WriteAtt(u"dt2D", u"1");
      if (Table->Get_IsDeleted1()) output.WriteAtt(u"del1", u"1");
      if (Table->Get_IsDeleted2()) output.WriteAtt(u"del2", u"1");
      // A deleted input cell has no reference to write, only its del attribute. The second input
      // exists just for tables with two entries.
      if (!Table->Get_IsDeleted1()) output.WriteAtt(u"r1", CellRef(Table->FirstInputRow, Table->FirstInputCol));
      if (Table->Get_Has2Entries() && !Table->Get_IsDeleted2())
        output.WriteAtt(u"r2", CellRef(Table->SecondInputRow, Table->SecondInputCol));
    } else {
      text = XlsxText(cells);
    }
    if ((OptionFlags & 1) != 0) output.WriteAtt(u"ca", u"1");
    if (Get_bx()) output.WriteAtt(u"bx", u"1");
    // A what-if table leaves the text empty, as its attributes say everything.
    if (!text.empty()) output.WriteString(text);
    output.WriteEndElement();
  }

  // The value follows the formula, the order the XLSX schema asks for. An empty result writes no
  // value element.
  if (Result.IsNumber()) output.WriteElement(u"v", Result.AsNumber());
  else if (Result.IsDateTime()) output.WriteElement(u"v", Result.AsDateTime());
  else if (Result.IsString()) output.WriteElement(u"v", std::u16string_view(Result.AsString()));
  else if (Result.IsBoolean()) output.WriteElement(u"v", Result.AsBoolean() ? std::u16string_view(u"1") : u"0");
  else if (Result.IsError()) output.WriteElement(u"v", TFormulaMessages::ErrString(Result.AsError()));
  (void)dates1904;
}

std::u16string TFormulaRecord::XlsxText(const ICellList* cells) const {
  // The first cell's own token only points at the array, so the text has to come from the array's
  // formula.
  if (Array) return Array->Formula ? XlsxFormulaText(*Array->Formula, Row, Col, cells) : std::u16string();
  if (Table || Get_IsArrayFormula() || Get_IsTableFormula() || !Tokens) return {};
  return XlsxFormulaText(*Tokens, Row, Col, cells);
}

// ---- structural edits

void TFormulaRecord::MovePosition(int64_t rowDelta, int64_t colDelta) {
  // Summed in 64 bits, so that large shifts are caught by the checks below and do not overflow.
  const int64_t newRow = Row + rowDelta;
  const int64_t newCol = Col + colDelta;
  const int32_t maxRow = TVevConsts::Get_Max_Rows();
  const int32_t maxCol = TVevConsts::Get_Max_Columns();
  // The limits are the highest 0-based positions and are themselves allowed. Both checks come
  // before either field is set, so a failed move leaves the position as it was.
  if (newRow < 0 || newRow > maxRow) XlsMessages::ThrowException(ErrTooManyRows, {newRow + 1, static_cast<int64_t>(maxRow) + 1});
  if (newCol < 0 || newCol > maxCol)
    XlsMessages::ThrowException(ErrTooManyColumns, {newCol + 1, static_cast<int64_t>(maxCol) + 1});
  Row = static_cast<int32_t>(newRow);
  Col = static_cast<int32_t>(newCol);
}

void TFormulaRecord::ArrangeInsertRange(int32_t row, const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                        TSheetInfo& sheetInfo) {
  // The cell itself moves only when the edit is on the sheet that holds this formula. Formulas
  // elsewhere keep their place, but their references still have to be adjusted.
  const bool ownSheet = sheetInfo.InsSheet >= 0 && sheetInfo.InsSheet == sheetInfo.SourceFormulaSheet;
  const int32_t oldRow = Row;
  const int32_t oldCol = Col;
  if (ownSheet) {
    int64_t rowDelta = 0, colDelta = 0;
    // Inserting 2 times a range of 3 rows moves the cell down by 6, if it lies at or below the top
    // of the range and within its columns.
    if (rowCount != 0 && row >= range.Top && range.HasCol(Col)) rowDelta = static_cast<int64_t>(rowCount) * range.RowCount();
    if (colCount != 0 && Col >= range.Left && range.HasRow(row)) colDelta = static_cast<int64_t>(colCount) * range.ColCount();
    // Done before the tokens are changed, so a formula that would leave the grid throws with its
    // references still intact.
    MovePosition(rowDelta, colDelta);
  }
  // References are worked out from where the formula stood before the move, hence the saved
  // position.
  ArrangeTokensInsert(oldRow, oldCol, range, rowCount, colCount, 0, 0, sheetInfo);
  if (ownSheet) {
    if (Table) Table->ArrangeInsertRange(range, rowCount, colCount);
    // The array record keeps a position of its own and has to follow the cell.
    if (Array) Array->MoveTo(Row, Col);
  }
}

void TFormulaRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                      TSheetInfo& sheetInfo) {
  const bool ownSheet = sheetInfo.InsSheet >= 0 && sheetInfo.InsSheet == sheetInfo.SourceFormulaSheet;
  const int32_t oldRow = Row;
  const int32_t oldCol = Col;
  // The cell keeps its offset in the range: with the top at row 4 and newRow 10, a formula in row
  // 6 goes to row 12.
  if (ownSheet && range.Contains(Row, Col)) MovePosition(newRow - range.Top, newCol - range.Left);
  ArrangeTokensMove(oldRow, oldCol, range, newRow, newCol, sheetInfo);
  if (ownSheet) {
    if (Table) Table->ArrangeMoveRange(range, newRow, newCol);
    if (Array) Array->MoveTo(Row, Col);
  }
}

void TFormulaRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  // A copy inserts nothing, so the range is a dummy and the counts are 0; only the two offsets act
  // on the references.
  const TXlsCellRange none(-1, -1, -1, -1);
  ArrangeTokensInsert(Row, Col, none, 0, 0, rowOffset, colOffset, sheetInfo);
  if (Table) Table->ArrangeCopyRange(rowOffset, colOffset);
  // Comes after the token step, which needs the position the formula was copied from.
  MovePosition(rowOffset, colOffset);
  if (Array) Array->MoveTo(Row, Col);
}

void TFormulaRecord::ArrangeInsertSheet(TSheetInfo& sheetInfo) { ArrangeTokensInsertSheet(sheetInfo); }

void TFormulaRecord::ArrangeTokensInsert(int32_t oldRow, int32_t oldCol, const TXlsCellRange& range, int32_t rowCount,
                                         int32_t colCount, int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  try {
    TTokenManipulator::ArrangeInsertAndCopyRange(*Tokens, range, oldRow, oldCol, rowCount, colCount, rowOffset,
                                                 colOffset, sheetInfo, true, nullptr);
    // An array's real formula is in the array record, while Tokens just points at its first cell,
    // so both lists need the same adjustment.
    if (Array)
      TTokenManipulator::ArrangeInsertAndCopyRange(*Array->Formula, range, oldRow, oldCol, rowCount, colCount,
                                                   rowOffset, colOffset, sheetInfo, true, nullptr);
  } catch (const ETokenException& e) {
    // The message names the cell where the formula stood before the edit, even if it has moved by
    // now.
    XlsMessages::ThrowException(XlsErr::ErrBadFormula, {oldRow + 1, oldCol + 1, e.Token()});
  }
}

void TFormulaRecord::ArrangeTokensMove(int32_t oldRow, int32_t oldCol, const TXlsCellRange& range, int32_t newRow,
                                       int32_t newCol, TSheetInfo& sheetInfo) {
  try {
    TTokenManipulator::ArrangeMoveRange(*Tokens, range, oldRow, oldCol, newRow, newCol, sheetInfo, nullptr);
    if (Array)
      TTokenManipulator::ArrangeMoveRange(*Array->Formula, range, oldRow, oldCol, newRow, newCol, sheetInfo, nullptr);
  } catch (const ETokenException& e) {
    XlsMessages::ThrowException(XlsErr::ErrBadFormula, {oldRow + 1, oldCol + 1, e.Token()});
  }
}

void TFormulaRecord::ArrangeTokensInsertSheet(TSheetInfo& sheetInfo) {
  TTokenManipulator::ArrangeInsertSheets(*Tokens, sheetInfo);
  if (Array) TTokenManipulator::ArrangeInsertSheets(*Array->Formula, sheetInfo);
}

// Passes the array's formula along as well, since its references are not in Tokens.
void TFormulaRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  TTokenManipulator::UpdateDeletedRanges(*Tokens, deletedRanges);
  if (Array) TTokenManipulator::UpdateDeletedRanges(*Array->Formula, deletedRanges);
}

} // namespace sarvex
