/*
 * Splits the body of an OBJ record into typed subrecords, lets callers query and edit them, and
 * writes them back. Plain subrecords keep their raw bytes, while formula subrecords hold decoded
 * tokens, so that inserting, moving or copying cells and sheets can adjust the references.
 * TObjRecord keeps the subrecords in a fixed order and finds them through Positions, a map from
 * type to index that has to follow each insertion and removal. Saving first sums TotalSize for the
 * record header and then writes the subrecords, so each TotalSize must agree exactly with its
 * SaveToStream.
 */
#include "sarvex/drawing/ObjRecord.h"

#include <algorithm>
#include <functional>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/xls/StrOps.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// Raised for a body that cannot be parsed or that repeats a subrecord type.
[[noreturn]] void Invalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// Reads low byte first, and gives 0 when the word would pass the end, so short subrecords read as
// if their missing fields were zero.
int32_t Word(std::span<const uint8_t> data, size_t pos) {
  return pos + 2 <= data.size() ? data[pos] | (data[pos + 1] << 8) : 0;
}

// Keeps the low 16 bits of value. A write past the end is dropped; the data never grows.
void PutWord(std::vector<uint8_t>& data, size_t pos, int32_t value) {
  if (pos + 2 > data.size()) return;
  data[pos] = static_cast<uint8_t>(value);
  data[pos + 1] = static_cast<uint8_t>(value >> 8);
}

// Does no checking: callers must make sure that from <= to <= data.size().
std::vector<uint8_t> Slice(std::span<const uint8_t> data, size_t from, size_t to) {
  return std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(from), data.begin() + static_cast<ptrdiff_t>(to));
}

// Stands in for a null token list, since TObjFormula::Clone dereferences Tokens without a test.
std::unique_ptr<TParsedTokenList> EmptyTokens() {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{});
}

// Gives the destination's function cache only for a copy into another workbook. It can be null
// even when other is true, which is why Clone tests both.
TFunctionCache* CacheFor(TSheetInfo* sheetInfo, bool& other) {
  other = sheetInfo && sheetInfo->DiffWorkbook();
  return other && sheetInfo->DestGlobals ? sheetInfo->DestGlobals->FunctionCache.get() : nullptr;
}

// Reference edits of an object formula: formulas of drawing objects belong to no cell.
void EachFormula(const std::vector<TObjFormula*>& formulas, const std::function<void(TParsedTokenList&)>& edit) {
  // Entries may be null: a picture formula lists its address and range formulas even when it has
  // none.
  for (TObjFormula* f : formulas)
    if (f && f->Tokens) edit(*f->Tokens);
}

// The flags word of the record's ftPioGrbit, wherever the subrecord stands; 0 without one. The
// picture formula is read with them even when they come after it, since the record is written
// with them first.
int32_t PioFlags(std::span<const uint8_t> data) {
  size_t p = 0;
  while (p + 4 <= data.size()) {
    const int32_t ft = Word(data, p);
    // The walk ends at list data because the word after that type is not a byte count and could
    // not lead to a next subrecord.
    if (ft == TObjFt::End || ft == TObjFt::LbsData) break;
    const size_t end = p + 4 + static_cast<size_t>(Word(data, p + 2));
    // The view is cut at the subrecord's own end, so one that declares no data gives 0 instead of
    // the next subrecord's bytes.
    if (ft == TObjFt::PioGrbit) return Word(data.subspan(0, std::min(end, data.size())), p + 4);
    p = end;
  }
  return 0;
}

} // namespace

// ---- raw subrecords

int32_t TxObjSubrecord::Get_SubrecordType() const { return Word(Data, 0); }

// Scroll data is put in range just before it is written, so edits made through SetWord need not
// keep the limits themselves.
void TxObjSubrecord::SaveToStream(IDataStream& dataStream, int32_t, const TSaveData& saveData) {
  if (Get_SubrecordType() == TObjFt::Sbs) FixValues(saveData.HasObjectHeight, saveData.ObjectHeight);
  dataStream.Write(Data, static_cast<int32_t>(Data.size()));
}

std::unique_ptr<TObjSubrecord> TxObjSubrecord::Clone(TSheetInfo*) const {
  return std::make_unique<TxObjSubrecord>(Data);
}

// Offsets count from the subrecord's type word: type at 0, size at 2, first data word at 4.
int32_t TxObjSubrecord::GetWord(int32_t offset) const { return offset < 0 ? 0 : Word(Data, static_cast<size_t>(offset)); }

void TxObjSubrecord::SetWord(int32_t offset, int32_t value) {
  if (offset >= 0) PutWord(Data, static_cast<size_t>(offset), value);
}

// Changes only the bits in mask and keeps the rest of the word.
void TxObjSubrecord::SetBoolWord(int32_t offset, int32_t mask, bool value) {
  SetWord(offset, value ? (GetWord(offset) | mask) : (GetWord(offset) & ~mask));
}

// Forces min <= value <= max, with max at most 0x7FFF. The limits are settled before the value:
// with value 50, min 10 and max 5, max is raised to 10 and value then drops to 10. Data shorter
// than 24 bytes is left unchanged.
void TxObjSubrecord::FixValues(bool isListBox, int32_t height) {
  if (Data.size() < 24) return;
  int32_t value = GetWord(8), min = GetWord(10), max = GetWord(12);
  // Words are read unsigned, so a negative 16-bit minimum shows up above 0x7FFF and is reset to 0.
  if (min > 0x7FFF) min = 0;
  if (min > max) max = min;
  if (max > 0x7FFF) max = 0x7FFF;
  if (min > value) value = min;
  if (value > max) value = max;
  SetWord(8, value);
  SetWord(10, min);
  SetWord(12, max);
  // Integer division drops the remainder: a height of 1000 stores 5.
  if (isListBox && height > 0) SetWord(16, height / 193);
}

// ---- object formulas

TObjFormula::TObjFormula() : Tokens(EmptyTokens()) {}

TObjFormula::TObjFormula(std::unique_ptr<TParsedTokenList> tokens, std::vector<uint8_t> extra)
    : Tokens(tokens ? std::move(tokens) : EmptyTokens()), Extra(std::move(extra)) {}

// Expects pos at the block's size word and leaves it just behind the block. The block holds a
// token length word, four reserved bytes, the tokens and then extra bytes. A size of 0 gives an
// empty formula and needs no function cache.
std::unique_ptr<TObjFormula> TObjFormula::Read(TWorkbookGlobals* globals, TFunctionCache* cache,
                                               std::span<const uint8_t> data, int32_t& pos) {
  if (pos < 0 || static_cast<size_t>(pos) + 2 > data.size()) Invalid();
  const int32_t size = Word(data, static_cast<size_t>(pos));
  pos += 2;
  auto result = std::make_unique<TObjFormula>();
  if (size == 0) return result;
  const size_t end = static_cast<size_t>(pos) + static_cast<size_t>(size);
  // Anything but an empty block needs the six bytes of token length and reserved data.
  if (size < 6 || end > data.size()) Invalid();
  // The top bit is not part of the length.
  const int32_t tokenLength = Word(data, static_cast<size_t>(pos)) & 0x7FFF;
  if (tokenLength + 6 > size) Invalid();
  // The view ends with the block so that tokens cannot be read from what follows, yet starts at
  // the record's first byte so that pos needs no conversion.
  const std::span<const uint8_t> block = data.subspan(0, end);
  // The workbook's own cache takes precedence over the one passed in; a formula with tokens needs
  // one of them.
  if (globals) cache = globals->FunctionCache.get();
  if (!cache) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Starts at the end of the tokens; the call below can move it past data that belongs to them.
  int32_t extraEnd = pos + 6 + tokenLength;
  result->Tokens = TTokenManipulator::CreateObjFmlaFromBiff8(globals ? globals->Names.get() : nullptr, -1, -1, cache,
                                                             false, block, pos + 6, tokenLength, &extraEnd);
  if (!result->Tokens) result->Tokens = EmptyTokens();
  // The bytes after the tokens' own extra data (array constants, memory rectangles), which the
  // tokens write again.
  result->Extra = Slice(data, static_cast<size_t>(extraEnd), end);
  // Advances by the declared size, so a padding byte ends up in Extra. With 5 bytes of tokens in a
  // block of 12, Extra holds 1 byte, and writing gives 6 + 5 + 1 = 12 again without a second pad.
  pos = static_cast<int32_t>(end);
  return result;
}

// The tokens are bound to another function cache only when the target is a different workbook and
// its cache is known. Extra is copied byte for byte.
std::unique_ptr<TObjFormula> TObjFormula::Clone(TSheetInfo* sheetInfo) const {
  bool other = false;
  TFunctionCache* cache = CacheFor(sheetInfo, other);
  return std::make_unique<TObjFormula>(std::unique_ptr<TParsedTokenList>(Tokens->Clone(other && cache, cache)), Extra);
}

// The returned bytes include the tokens' own extra data, while tokenLength receives the length of
// the tokens alone. Write needs both figures.
std::vector<uint8_t> TObjFormula::Encoded(int32_t* tokenLength) const {
  int32_t rpnLength = 0;
  std::vector<uint8_t> r;
  if (Tokens && Tokens->Count() > 0)
    r = TFormulaConvertInternalToBiff8::GetTokenData(nullptr, *Tokens, TFormulaType::Normal, rpnLength);
  if (tokenLength) *tokenLength = rpnLength;
  return r;
}

// The block after its size word: nothing when it holds neither tokens nor extra bytes, otherwise
// token length, reserved bytes, tokens and extra bytes, padded to an even length. BlockSize and
// Write both take it from here, so the size reported is the size written.
static size_t BodySize(size_t encodedSize, size_t extraSize) {
  const size_t s = encodedSize == 0 && extraSize == 0 ? 0 : 6 + encodedSize + extraSize;
  // Rounds up to even: 5 encoded bytes and no extra make 11, stored as 12. Zero stays zero.
  return (s + 1) & ~size_t{1};
}

// The 2 is the size word itself, which the body size does not count.
int32_t TObjFormula::BlockSize() const { return 2 + static_cast<int32_t>(BodySize(Encoded().size(), Extra.size())); }

void TObjFormula::Write(IDataStream& dataStream) const {
  int32_t tokenLength = 0;
  const std::vector<uint8_t> encoded = Encoded(&tokenLength);
  const size_t body = BodySize(encoded.size(), Extra.size());
  // This size includes the padding byte, so a reader that skips by it lands on the next block.
  dataStream.Write16(static_cast<uint16_t>(body));
  if (body == 0) return;
  // The length counts the tokens only: their extra data follows them.
  dataStream.Write16(static_cast<uint16_t>(tokenLength));
  dataStream.Write32(uint32_t{0});
  if (!encoded.empty()) dataStream.Write(encoded, static_cast<int32_t>(encoded.size()));
  if (!Extra.empty()) dataStream.Write(Extra, static_cast<int32_t>(Extra.size()));
  // Tests the same sum that BodySize rounds; changing one without the other would make the size
  // word wrong.
  if ((6 + encoded.size() + Extra.size()) & 1) {
    static constexpr uint8_t Pad[1] = {0};
    dataStream.Write(Pad, 1);
  }
}

// When this holds, the record constructor expects four more bytes right after the formula.
bool TObjFormula::IsTable() const {
  return Tokens && Tokens->Count() == 1 && Tokens->GetToken(0)->GetBaseId() == 0x02;
}

// ---- formula subrecords

TFmlaObjSubrecord::TFmlaObjSubrecord(int32_t ft, std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before,
                                     std::vector<uint8_t> after)
    : Ft(ft), Formula(formula ? std::move(formula) : std::make_unique<TObjFormula>()), Before(std::move(before)),
      After(std::move(after)) {}

// The word in front of list data depends on where the subrecord starts in the record body: at
// offset 46 it is 0x201C - 46 = 0x1FEE. It has to be recalculated at each save, because earlier
// subrecords may have changed length.
void TFmlaObjSubrecord::CalcBefOffs(int32_t offset) {
  if (Ft == TObjFt::LbsData && Before.size() >= 2) PutWord(Before, 0, 0x201C - offset);
}

void TFmlaObjSubrecord::SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData&) {
  dataStream.Write16(static_cast<uint16_t>(Ft));
  // Must precede the write of Before, whose first word it may update.
  CalcBefOffs(offset);
  if (!Before.empty()) dataStream.Write(Before, static_cast<int32_t>(Before.size()));
  Formula->Write(dataStream);
  if (!After.empty()) dataStream.Write(After, static_cast<int32_t>(After.size()));
}

// Has to add up what SaveToStream writes: type word, Before, formula block and After.
int32_t TFmlaObjSubrecord::TotalSize() const {
  return 2 + static_cast<int32_t>(Before.size()) + Formula->BlockSize() + static_cast<int32_t>(After.size());
}

void TFmlaObjSubrecord::CopyTo(TFmlaObjSubrecord& target, TSheetInfo*) const {
  target.Before = Before;
  target.After = After;
}

std::unique_ptr<TObjSubrecord> TFmlaObjSubrecord::Clone(TSheetInfo* sheetInfo) const {
  return std::make_unique<TFmlaObjSubrecord>(Ft, Formula->Clone(sheetInfo), Before, After);
}

// Goes through Formulas(), so a picture formula is checked in all its parts.
bool TFmlaObjSubrecord::HasExternRefs() const {
  for (TObjFormula* f : Formulas())
    if (f && f->Tokens && TTokenManipulator::HasExternRefs(*f->Tokens, false)) return true;
  return false;
}

// The range of -1 and the zero counts turn off the insert part, leaving only the shift by
// rowOffset and colOffset.
void TFmlaObjSubrecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  EachFormula(Formulas(), [&](TParsedTokenList& tokens) {
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, TXlsCellRange(-1, -1, -1, -1), -1, -1, 0, 0, rowOffset,
                                                 colOffset, sheetInfo, false, nullptr);
  });
}

// The reverse case of ArrangeCopyRange: counts are given and both copy offsets are 0.
void TFmlaObjSubrecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                           TSheetInfo& sheetInfo) {
  EachFormula(Formulas(), [&](TParsedTokenList& tokens) {
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, range, -1, -1, rowCount, colCount, 0, 0, sheetInfo, false,
                                                 nullptr);
  });
}

void TFmlaObjSubrecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                         TSheetInfo& sheetInfo) {
  EachFormula(Formulas(), [&](TParsedTokenList& tokens) {
    TTokenManipulator::ArrangeMoveRange(tokens, range, -1, -1, newRow, newCol, sheetInfo, nullptr);
  });
}

void TFmlaObjSubrecord::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  EachFormula(Formulas(), [&](TParsedTokenList& tokens) { TTokenManipulator::ArrangeInsertSheets(tokens, sheetInfo); });
}

void TFmlaObjSubrecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  EachFormula(Formulas(),
              [&](TParsedTokenList& tokens) { TTokenManipulator::UpdateDeletedRanges(tokens, deletedRanges); });
}

// Offsets count from the first byte after the formula, not from the type word as in
// TxObjSubrecord::GetWord.
int32_t TFmlaObjSubrecord::GetAfterWord(int32_t offset) const {
  return offset < 0 ? 0 : Word(After, static_cast<size_t>(offset));
}

void TFmlaObjSubrecord::SetAfterWord(int32_t offset, int32_t value) {
  if (offset >= 0) PutWord(After, static_cast<size_t>(offset), value);
}

void TFmlaObjSubrecord::SetAfterBoolWord(int32_t offset, int32_t mask, bool value) {
  SetAfterWord(offset, value ? (GetAfterWord(offset) | mask) : (GetAfterWord(offset) & ~mask));
}

// Replaces the tokens only; the formula's Extra bytes stay.
void TFmlaObjSubrecord::SetFormula(std::unique_ptr<TParsedTokenList> tokens) {
  Formula->Tokens = tokens ? std::move(tokens) : EmptyTokens();
}

// Hands the tokens to the caller and leaves an empty list behind, so the subrecord can still be
// cloned and written.
std::unique_ptr<TParsedTokenList> TFmlaObjSubrecord::ReleaseTokens() {
  std::unique_ptr<TParsedTokenList> tokens = std::move(Formula->Tokens);
  Formula->Tokens = EmptyTokens();
  return tokens;
}

void TFmlaObjSubrecord::RemoveTokens() { Formula->Tokens = EmptyTokens(); }

// Returns whether at least one formula was emptied. The predicate is not called for formulas that
// are already empty.
bool TFmlaObjSubrecord::DropFormulas(const std::function<bool(const TParsedTokenList&)>& drop) {
  bool dropped = false;
  for (TObjFormula* f : Formulas())
    if (f && f->Tokens && f->Tokens->Count() > 0 && drop(*f->Tokens)) {
      f->Tokens = EmptyTokens();
      dropped = true;
    }
  return dropped;
}

// Both tests look at one word of After: bit 0 of its low byte must be set and its high byte,
// After[5], must be 3.
bool TFmlaObjSubrecord::IsAutoFilter() const {
  return Ft == TObjFt::LbsData && After.size() >= 6 && (GetAfterWord(4) & 1) != 0 && After[5] == 0x03;
}

// Accepts any nonzero high byte, so an AutoFilter list counts here too.
bool TFmlaObjSubrecord::IsSpecialDropdown() const {
  return Ft == TObjFt::LbsData && After.size() >= 6 && (GetAfterWord(4) & 1) != 0 && After[5] != 0;
}

// ---- picture formula

TPicFmlaObjSubrecord::TPicFmlaObjSubrecord(std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before,
                                           std::vector<uint8_t> after)
    : TFmlaObjSubrecord(TObjFt::PictFmla, std::move(formula), std::move(before), std::move(after)) {}

// The order is the one they are written in; the last two are null unless they were read or set.
std::vector<TObjFormula*> TPicFmlaObjSubrecord::Formulas() const {
  return {Formula.get(), AddressFormula.get(), RangeFormula.get()};
}

// The size word covers all that follows it: main formula, After, the optional formulas and Tail.
// The offset plays no part here, and the value is refreshed on each save because token edits
// change the lengths.
void TPicFmlaObjSubrecord::CalcBefOffs(int32_t) {
  if (Before.size() < 2) return;
  int32_t size = Formula->BlockSize() + static_cast<int32_t>(After.size() + Tail.size());
  if (AddressFormula) size += AddressFormula->BlockSize();
  if (RangeFormula) size += RangeFormula->BlockSize();
  PutWord(Before, 0, size);
}

// The base method calls the CalcBefOffs above through the virtual call, so the size word is
// already correct when Before goes out. The parts then follow in the order the record constructor
// reads them.
void TPicFmlaObjSubrecord::SaveToStream(IDataStream& dataStream, int32_t offset, const TSaveData& saveData) {
  TFmlaObjSubrecord::SaveToStream(dataStream, offset, saveData);
  if (AddressFormula) AddressFormula->Write(dataStream);
  if (RangeFormula) RangeFormula->Write(dataStream);
  if (!Tail.empty()) dataStream.Write(Tail, static_cast<int32_t>(Tail.size()));
}

int32_t TPicFmlaObjSubrecord::TotalSize() const {
  int32_t size = TFmlaObjSubrecord::TotalSize() + static_cast<int32_t>(Tail.size());
  if (AddressFormula) size += AddressFormula->BlockSize();
  if (RangeFormula) size += RangeFormula->BlockSize();
  return size;
}

// The optional formulas and the related parts are cloned too, so the copy shares no editable
// object with its source.
std::unique_ptr<TObjSubrecord> TPicFmlaObjSubrecord::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TPicFmlaObjSubrecord>(Formula->Clone(sheetInfo), Before, After);
  if (AddressFormula) copy->AddressFormula = AddressFormula->Clone(sheetInfo);
  if (RangeFormula) copy->RangeFormula = RangeFormula->Clone(sheetInfo);
  copy->Tail = Tail;
  if (RelatedParts) copy->RelatedParts = RelatedParts->Clone();
  return copy;
}

// Builds the picture formula of an embedded control: one table token with the class name in its
// extra bytes, twelve zero bytes, then the address and range formulas, either of which may be
// empty. An empty class name leaves the extra bytes out.
std::unique_ptr<TPicFmlaObjSubrecord> TPicFmlaObjSubrecord::CreateBlank(const std::u16string& className,
                                                                       std::unique_ptr<TPartsAndRelationships> relatedParts,
                                                                       std::unique_ptr<TParsedTokenList> addressFormula,
                                                                       std::unique_ptr<TParsedTokenList> rangeFormula) {
  std::vector<uint8_t> embedded;
  if (!className.empty()) {
    // The class as a BIFF8 string with a 1-byte count: count, option byte, characters.
    const bool wide = StrOps::IsWide(className);
    // Counts the string's count and option bytes plus its characters. "Abc" gives n = 5 and eight
    // bytes in all: 3, 5, 0, 3, 0 and the three letters.
    const size_t n = 2 + className.size() * (wide ? 2 : 1);
    // n is stored in one byte, so a narrow name may have up to 253 characters and a wide one up to
    // 126.
    if (className.size() > 255 || n > 255) XlsMessages::ThrowException(XlsErr::ErrInternal);
    embedded = {0x03, static_cast<uint8_t>(n), 0x00, static_cast<uint8_t>(className.size()),
                static_cast<uint8_t>(wide ? 1 : 0)};
    const size_t at = embedded.size();
    embedded.resize(at + n - 2);
    if (wide) {
      for (size_t i = 0; i < className.size(); ++i) {
        embedded[at + 2 * i] = static_cast<uint8_t>(className[i]);
        embedded[at + 2 * i + 1] = static_cast<uint8_t>(className[i] >> 8);
      }
    } else {
      StrOps::CompressUnicode(className, embedded, static_cast<int32_t>(at));
    }
    if (embedded.size() % 2) embedded.push_back(0);
  }
  auto table = std::make_unique<TObjFormula>(
      std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{new TTableObjToken(0, 0)}), std::move(embedded));
  // Taken before table is moved into the result, after which the pointer is empty.
  const int32_t tableSize = table->BlockSize();
  // Table position, table data size and key size, all 0.
  auto result = std::make_unique<TPicFmlaObjSubrecord>(std::move(table), std::vector<uint8_t>(2),
                                                       std::vector<uint8_t>(12, 0));
  // A provisional value that leaves out the address and range formulas; CalcBefOffs sets the full
  // size when the record is saved.
  PutWord(result->Before, 0, tableSize + 12);
  result->AddressFormula = std::make_unique<TObjFormula>(std::move(addressFormula));
  result->RangeFormula = std::make_unique<TObjFormula>(std::move(rangeFormula));
  result->RelatedParts = std::move(relatedParts);
  return result;
}

// A camera picture has only the source formula: no bytes after it and no address or range formula,
// so its size word is just the block size.
std::unique_ptr<TPicFmlaObjSubrecord> TPicFmlaObjSubrecord::CreateCamera(std::unique_ptr<TParsedTokenList> formula) {
  auto source = std::make_unique<TObjFormula>(std::move(formula));
  std::vector<uint8_t> before(2);
  PutWord(before, 0, source->BlockSize());
  return std::make_unique<TPicFmlaObjSubrecord>(std::move(source), std::move(before), std::vector<uint8_t>{});
}

// Does nothing when the subrecord was built without an address formula. Null tokens clear the
// formula.
void TPicFmlaObjSubrecord::SetAddressFormula(std::unique_ptr<TParsedTokenList> tokens) {
  if (AddressFormula) AddressFormula->Tokens = tokens ? std::move(tokens) : EmptyTokens();
}

void TPicFmlaObjSubrecord::SetRangeFormula(std::unique_ptr<TParsedTokenList> tokens) {
  if (RangeFormula) RangeFormula->Tokens = tokens ? std::move(tokens) : EmptyTokens();
}

// The formula must be exactly one token, either a reference or a defined name; a longer expression
// does not count.
bool TPicFmlaObjSubrecord::Get_IsCamera() const {
  if (!Formula->Tokens || Formula->Tokens->Count() != 1) return false;
  const TBaseParsedToken* token = Formula->Tokens->GetToken(0);
  return dynamic_cast<const TBaseRefToken*>(token) != nullptr || dynamic_cast<const TNameToken*>(token) != nullptr;
}

// ---- list data

TLbsDataSubrecord::TLbsDataSubrecord(std::unique_ptr<TObjFormula> formula, std::vector<uint8_t> before,
                                     std::vector<uint8_t> after)
    : TFmlaObjSubrecord(TObjFt::LbsData, std::move(formula), std::move(before), std::move(after)) {}

// Overridden so that the copy stays a TLbsDataSubrecord and keeps its multiple selection, which
// the base Clone would lose.
std::unique_ptr<TObjSubrecord> TLbsDataSubrecord::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TLbsDataSubrecord>(Formula->Clone(sheetInfo), Before, After);
  copy->MultiSelection = MultiSelection;
  return copy;
}

// ---- the record

int32_t TObjRecord::ObjPos(int32_t ft) {
  // Rank by subrecord type 0x00..0x15; -1 for none.
  static constexpr int8_t Ranks[] = {-1, -1, -1, -1, 8, -1, 1, 2, 3, 9, 4, 5, 6, 7, 11, 17, 15, 14, 12, 16, 10, 0};
  // Types outside the table count as unranked. Type 0x15 has rank 0 and leads the ranked ones,
  // followed by 0x06 with rank 1.
  return ft >= 0 && ft < static_cast<int32_t>(std::size(Ranks)) ? Ranks[ft] : -1;
}

TObjRecord::TObjRecord(std::span<const uint8_t> data, TWorkbookGlobals* globals,
                       std::unique_ptr<TContinueRecord> continuation, TFunctionCache* cache)
    : Continue(std::move(continuation)) {
  // A private copy, because reserved bytes are cleared in it during parsing. It must not change
  // size while the view all is in use.
  std::vector<uint8_t> bytes(data.begin(), data.end());
  const std::span<const uint8_t> all(bytes);
  const int32_t pio = PioFlags(all);
  size_t p = 0;
  while (p < bytes.size()) {
    if (p + 2 > bytes.size()) Invalid();
    const int32_t ft = Word(all, p);
    // The end subrecord takes all remaining bytes, so trailing padding is kept and written again.
    // A body that stops without one is accepted as well.
    if (ft == TObjFt::End) {
      Add(std::make_unique<TxObjSubrecord>(Slice(all, p, bytes.size())));
      break;
    }
    if (p + 4 > bytes.size()) Invalid();
    const size_t cb = static_cast<size_t>(Word(all, p + 2));
    const size_t end = p + 4 + cb;
    // List data is handled before the check of end, since its second word is not a byte count.
    // That word is kept as Before, everything behind the formula becomes After, and parsing stops.
    if (ft == TObjFt::LbsData) {
      int32_t q = static_cast<int32_t>(p + 4);
      std::unique_ptr<TObjFormula> formula = TObjFormula::Read(globals, cache, all, q);
      Add(std::make_unique<TLbsDataSubrecord>(std::move(formula), Slice(all, p + 2, p + 4),
                                              Slice(all, static_cast<size_t>(q), bytes.size())));
      break;
    }
    if (end > bytes.size()) Invalid();
    // Limits formula reading to this subrecord while positions still count from the start of the
    // record.
    const std::span<const uint8_t> sub = all.subspan(0, end);
    switch (ft) {
    case TObjFt::Macro:
    case TObjFt::SbsFmla:
    case TObjFt::CblsFmla: {
      int32_t q = static_cast<int32_t>(p + 2);
      std::unique_ptr<TObjFormula> formula = TObjFormula::Read(globals, cache, sub, q);
      // The formula block is the subrecord: its size field stands where cb would.
      Add(std::make_unique<TFmlaObjSubrecord>(ft, std::move(formula), std::vector<uint8_t>{}, std::vector<uint8_t>{}));
      p = static_cast<size_t>(q);
      continue;
    }
    case TObjFt::PictFmla: {
      int32_t q = static_cast<int32_t>(p + 4);
      std::unique_ptr<TObjFormula> formula = TObjFormula::Read(globals, cache, sub, q);
      // Adds up the bytes between the main formula and the address formula: 4 after a table token,
      // 4 with flag 0x0020, and a 4-byte key size plus the key with flag 0x0010. All three with an
      // empty key make 12, the count that CreateBlank writes.
      size_t after = formula->IsTable() ? 4 : 0;
      if (pio & 0x0020) after += 4;
      if (pio & 0x0010) {
        const size_t keyAt = static_cast<size_t>(q) + after;
        if (keyAt + 4 > end) Invalid();
        const int64_t keySize = BitOps::GetCardinal(all, static_cast<int32_t>(keyAt));
        // Checked before it is added to after, because the key size is a 32-bit number from the
        // data. The preceding check keeps the subtraction from going below zero.
        if (keySize > static_cast<int64_t>(end - keyAt - 4)) Invalid();
        after += 4 + static_cast<size_t>(keySize);
      }
      if (static_cast<size_t>(q) + after > end) Invalid();
      auto pict = std::make_unique<TPicFmlaObjSubrecord>(std::move(formula), Slice(all, p + 2, p + 4),
                                                         Slice(all, static_cast<size_t>(q), static_cast<size_t>(q) + after));
      q += static_cast<int32_t>(after);
      if (pio & 0x0010) {
        // Each Read moves q past its block, so the address formula has to be read before the range
        // formula.
        pict->AddressFormula = TObjFormula::Read(globals, cache, sub, q);
        pict->RangeFormula = TObjFormula::Read(globals, cache, sub, q);
      }
      // Whatever remains is kept unread and written back after the formulas.
      pict->Tail = Slice(all, static_cast<size_t>(q), end);
      Add(std::move(pict));
      break;
    }
    case TObjFt::Cmo: {
      // The reserved bytes after the flags are not kept.
      for (size_t i = p + 10; i < end; ++i) bytes[i] = 0;
      Add(std::make_unique<TxObjSubrecord>(Slice(all, p, end)));
      break;
    }
    case TObjFt::Cbls: {
      // LibreOffice writes the check box data of its check boxes and option buttons as a second
      // ftCbls: read as the check box data it holds.
      std::vector<uint8_t> sub = Slice(all, p, end);
      // Only the second ftCbls is retyped, and only while no check box data is present; a further
      // one keeps its type and is refused by Add.
      if (Positions.count(TObjFt::Cbls) && !Positions.count(TObjFt::CblsData))
        sub[0] = static_cast<uint8_t>(TObjFt::CblsData);
      Add(std::make_unique<TxObjSubrecord>(std::move(sub)));
      break;
    }
    default: Add(std::make_unique<TxObjSubrecord>(Slice(all, p, end))); break;
    }
    p = end;
  }
}

TObjRecord::~TObjRecord() = default;

// An insertion or removal at from shifts only the subrecords from there on; earlier entries remain
// right.
void TObjRecord::RefreshPositions(size_t from) {
  for (size_t i = from; i < Subrecords.size(); ++i)
    Positions[Subrecords[i]->Get_SubrecordType()] = static_cast<int32_t>(i);
}

// Inserts in front of the first subrecord that the new one need not follow. With ranks 0 and 9 and
// the end subrecord present, a type of rank 3 lands between 0 and 9.
void TObjRecord::Add(std::unique_ptr<TObjSubrecord> subrecord) {
  const int32_t ft = subrecord->Get_SubrecordType();
  // A second subrecord of one type has no place in the record.
  if (Positions.count(ft)) Invalid();
  const int32_t rank = ObjPos(ft);
  // Types without rank go first, among themselves in the order they came, so that a record
  // read back from what was written keeps its order.
  const auto goesAfter = [&](int32_t existing) {
    // The end subrecord goes behind everything, and the next test keeps everything else in front
    // of it.
    if (ft == TObjFt::End) return true;
    if (existing == TObjFt::End) return false;
    const int32_t existingRank = ObjPos(existing);
    if (rank < 0) return existingRank < 0;
    if (existingRank < 0) return true;
    return rank > existingRank;
  };
  size_t at = 0;
  while (at < Subrecords.size() && goesAfter(Subrecords[at]->Get_SubrecordType())) ++at;
  Subrecords.insert(Subrecords.begin() + static_cast<ptrdiff_t>(at), std::move(subrecord));
  RefreshPositions(at);
}

// The pointer belongs to the record and is valid until that subrecord is removed; null means the
// type is absent.
TObjSubrecord* TObjRecord::rec(int32_t ft) const {
  const auto found = Positions.find(ft);
  return found == Positions.end() ? nullptr : Subrecords[static_cast<size_t>(found->second)].get();
}

std::unique_ptr<TBaseRecord> TObjRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  std::unique_ptr<TObjRecord> copy(new TObjRecord());
  copy->Subrecords.reserve(Subrecords.size());
  for (const auto& subrecord : Subrecords) copy->Subrecords.push_back(subrecord->Clone(sheetInfo));
  // The clones are in the same order as their sources, so the index can be copied unchanged.
  copy->Positions = Positions;
  return copy;
}

int32_t TObjRecord::TotalSizeNoHeaders() const {
  int32_t size = 0;
  for (const auto& subrecord : Subrecords) size += subrecord->TotalSize();
  return size;
}

// The header carries the size, so it is computed before any subrecord is written.
void TObjRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  const int32_t size = TotalSizeNoHeaders();
  // A record holds at most 8,224 bytes; an OBJ record is never split.
  if (size > 8224) XlsMessages::ThrowException(XlsErr::ErrInternal);
  dataStream.WriteHeader(0x005D, static_cast<uint16_t>(size));
  const int64_t start = dataStream.Position();
  // Each subrecord is told its offset from the start of the body, headers excluded, which list
  // data needs for its leading word.
  for (const auto& subrecord : Subrecords)
    subrecord->SaveToStream(dataStream, static_cast<int32_t>(dataStream.Position() - start), saveData);
}

int32_t TObjRecord::Get_ObjType() const {
  const TxObjSubrecord* cmo = Get_cmo();
  // The length is tested because GetWord would return 0 for a missing word, and that could be
  // mistaken for a real type.
  return cmo && cmo->Data.size() >= 6 ? cmo->GetWord(4) : -1;
}

int32_t TObjRecord::Get_ObjId() const {
  const TxObjSubrecord* cmo = Get_cmo();
  return cmo ? cmo->GetWord(6) : 0;
}

// Without the common object data there is nowhere to store the id, and the call has no effect.
void TObjRecord::Set_ObjId(int32_t value) {
  if (TxObjSubrecord* cmo = Get_cmo()) cmo->SetWord(6, value);
}

int32_t TObjRecord::Get_ObjFlags() const {
  const TxObjSubrecord* cmo = Get_cmo();
  return cmo ? cmo->GetWord(8) : 0;
}

// Without a flags subrecord each flag reads as false, and SetPioGrBit does not create one.
bool TObjRecord::GetPioGrBit(int32_t mask) const {
  const TxObjSubrecord* pio = recx(TObjFt::PioGrbit);
  return pio && (pio->GetWord(4) & mask) != 0;
}

void TObjRecord::SetPioGrBit(int32_t mask, bool value) {
  if (TxObjSubrecord* pio = recx(TObjFt::PioGrbit)) pio->SetBoolWord(4, mask, value);
}

// An object with no picture formula counts as automatic whatever its flags say.
bool TObjRecord::Get_IsAutoPic() const { return !HasPictFormula() || GetPioGrBit(0x0001); }

bool TObjRecord::Get_IsActiveX() const { return HasPictFormula() && GetPioGrBit(0x0010); }

// Either of the two flags rules a camera out, even if the formula is a single reference.
bool TObjRecord::Get_IsCamera() const {
  if (GetPioGrBit(0x0010) || GetPioGrBit(0x0002)) return false;
  const TPicFmlaObjSubrecord* pict = recpf();
  return pict && pict->Get_IsCamera();
}

// What is left of the picture formulas once cameras and ActiveX controls are excluded, provided
// that the flags subrecord exists.
bool TObjRecord::Get_IsOleObject() const {
  return HasPictFormula() && !Get_IsCamera() && recx(TObjFt::PioGrbit) && !GetPioGrBit(0x0010);
}

TCheckboxState TObjRecord::GetCheckbox() const {
  const TxObjSubrecord* data = recx(TObjFt::CblsData);
  if (!data) return TCheckboxState::Indeterminate;
  switch (data->GetWord(4)) {
  case 0: return TCheckboxState::Unchecked;
  case 1: return TCheckboxState::Checked;
  default: return TCheckboxState::Indeterminate;
  }
}

// Returns true only if the stored state differs from the new one; false also covers an object
// without check box data. The enum's number is stored directly, so its values must match those
// GetCheckbox reads.
bool TObjRecord::SetCheckbox(TCheckboxState state) {
  TxObjSubrecord* data = recx(TObjFt::CblsData);
  if (!data) return false;
  const int32_t value = static_cast<int32_t>(state);
  const bool changed = data->GetWord(4) != value;
  data->SetWord(4, value);
  // LibreOffice reads the state from the first word of ftCbls, which the format leaves unused:
  // it gets the state too, so that an unlinked control shows it there as well.
  if (TxObjSubrecord* cbls = recx(TObjFt::Cbls)) cbls->SetWord(4, value);
  return changed;
}

// The stored bit means flat, hence the comparison with 0. The first of the four subrecords found
// decides, and an object with none of them counts as 3D.
bool TObjRecord::Get_Obj3D() const {
  if (const TxObjSubrecord* s = recx(TObjFt::CblsData)) return (s->GetWord(10) & 1) == 0;
  if (const TxObjSubrecord* s = recx(TObjFt::GboData)) return (s->GetWord(8) & 1) == 0;
  if (const TFmlaObjSubrecord* s = recf(TObjFt::LbsData)) return (s->GetAfterWord(4) & 8) == 0;
  if (const TxObjSubrecord* s = recx(TObjFt::Sbs)) return (s->GetWord(22) & 8) == 0;
  return true;
}

// Updates each of the four that is present, so they agree whichever one Get_Obj3D consults.
void TObjRecord::Set_Obj3D(bool value) {
  if (TxObjSubrecord* s = recx(TObjFt::CblsData)) s->SetBoolWord(10, 1, !value);
  if (TxObjSubrecord* s = recx(TObjFt::GboData)) s->SetBoolWord(8, 1, !value);
  if (TFmlaObjSubrecord* s = recf(TObjFt::LbsData)) s->SetAfterBoolWord(4, 8, !value);
  if (TxObjSubrecord* s = recx(TObjFt::Sbs)) s->SetBoolWord(22, 8, !value);
}

bool TObjRecord::IsAutoFilter() const {
  const TFmlaObjSubrecord* lbs = recf(TObjFt::LbsData);
  return lbs && lbs->IsAutoFilter();
}

bool TObjRecord::IsSpecialDropdown() const {
  const TFmlaObjSubrecord* lbs = recf(TObjFt::LbsData);
  return lbs && lbs->IsSpecialDropdown();
}

std::vector<uint8_t> TObjRecord::CalcBefore(int32_t ft) {
  if (ft == TObjFt::PictFmla) return {0, 0};
  // This is 0x1FEE, the value for list data at offset 46; saving recalculates it for the real
  // offset.
  if (ft == TObjFt::LbsData) return {0xEE, 0x1F};
  return {};
}

std::vector<uint8_t> TObjRecord::CalcAfter(int32_t ft) {
  // Byte 4 is 8, so a new list reads as not 3D, and with bit 0 clear it is neither an AutoFilter
  // nor a special dropdown.
  if (ft == TObjFt::LbsData) return {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0};
  return {};
}

// An existing subrecord keeps the bytes around its formula and gets new tokens only. A new one
// starts with the default bytes, and list data needs its own class for its selection to survive
// cloning.
void TObjRecord::SetObjectFormula(int32_t ft, std::unique_ptr<TParsedTokenList> tokens) {
  if (TFmlaObjSubrecord* existing = recf(ft)) {
    existing->SetFormula(std::move(tokens));
    return;
  }
  auto formula = std::make_unique<TObjFormula>(std::move(tokens));
  if (ft == TObjFt::LbsData)
    Add(std::make_unique<TLbsDataSubrecord>(std::move(formula), CalcBefore(ft), CalcAfter(ft)));
  else
    Add(std::make_unique<TFmlaObjSubrecord>(ft, std::move(formula), CalcBefore(ft), CalcAfter(ft)));
}

// Has no effect without a picture formula; the tokens are then discarded.
void TObjRecord::SetPictFormula(std::unique_ptr<TParsedTokenList> tokens, bool isRange) {
  TPicFmlaObjSubrecord* pict = recpf();
  if (!pict) return;
  if (isRange)
    pict->SetRangeFormula(std::move(tokens));
  else
    pict->SetAddressFormula(std::move(tokens));
}

// Add throws if the object already has a picture formula, as it does in AddPicFmlaCamera.
void TObjRecord::AddPicFmla(const std::u16string& className, std::unique_ptr<TPartsAndRelationships> relatedParts,
                            std::unique_ptr<TParsedTokenList> addressFormula,
                            std::unique_ptr<TParsedTokenList> rangeFormula) {
  Add(TPicFmlaObjSubrecord::CreateBlank(className, std::move(relatedParts), std::move(addressFormula),
                                        std::move(rangeFormula)));
}

void TObjRecord::AddPicFmlaCamera(std::unique_ptr<TParsedTokenList> formula) {
  Add(TPicFmlaObjSubrecord::CreateCamera(std::move(formula)));
}

// The parts stay owned by the record; null when there is no picture formula or it has none.
const TPartsAndRelationships* TObjRecord::GetRelatedParts() const {
  const TPicFmlaObjSubrecord* pict = recpf();
  return pict ? pict->RelatedParts.get() : nullptr;
}

void TObjRecord::DropFormulas(const std::function<bool(const TParsedTokenList&)>& drop) {
  // Types are collected first and removed afterwards, because RemoveFmla erases from the vector
  // this loop walks. Picture formulas are emptied but never listed, so their subrecord remains.
  std::vector<int32_t> emptied;
  for (auto& s : Subrecords)
    if (auto* f = dynamic_cast<TFmlaObjSubrecord*>(s.get()); f && f->DropFormulas(drop) && !dynamic_cast<TPicFmlaObjSubrecord*>(f))
      emptied.push_back(f->Ft);
  // A formula subrecord with nothing around its formula goes as a whole.
  for (const int32_t ft : emptied) RemoveFmla(ft);
}

void TObjRecord::RemoveFmla(int32_t ft) {
  TFmlaObjSubrecord* existing = recf(ft);
  if (!existing) return;
  // A subrecord that has to stay loses only its tokens and is written with an empty formula.
  if (!existing->CanBeFullyRemoved()) {
    existing->RemoveTokens();
    return;
  }
  // The index must be read before the entry is erased, and existing dangles once the vector drops
  // the subrecord.
  const size_t at = static_cast<size_t>(Positions[ft]);
  Subrecords.erase(Subrecords.begin() + static_cast<ptrdiff_t>(at));
  // If the key stayed, rec would return whichever subrecord moved into that index.
  Positions.erase(ft);
  RefreshPositions(at);
}

bool TObjRecord::ObjsHaveExternRefs() const {
  return std::any_of(Subrecords.begin(), Subrecords.end(), [](const auto& s) { return s->HasExternRefs(); });
}

// This and the edits below change tokens in place. No subrecord is added, removed or reordered, so
// Positions stays right, and sizes are worked out anew when saving.
void TObjRecord::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  for (auto& s : Subrecords) s->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TObjRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                    TSheetInfo& sheetInfo) {
  for (auto& s : Subrecords) s->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TObjRecord::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  for (auto& s : Subrecords) s->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TObjRecord::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  for (auto& s : Subrecords) s->ArrangeCopySheet(sheetInfo);
}

void TObjRecord::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (auto& s : Subrecords) s->UpdateDeletedRanges(deletedRanges);
}

} // namespace sarvex
