// Public formula tokens: the checking setters and the owning list.
#include "sarvex/formula/Token.h"

#include "sarvex/core/uList.h"
#include "sarvex/formula/FormulaErrors.h"
#include "sarvex/formula/XlsFunction.h"
#include "sarvex/formula/XlsNamedRange.h"

namespace sarvex {

namespace {

constexpr VevErr InvalidRangeName{170};

// Never returns, so a setter that calls it does not reach its assignment and the field keeps its
// old value.
[[noreturn]] void RaiseNull(std::u16string_view parameter) {
  TVevMessages::ThrowException(VevErr::ParameterNull, {std::u16string(parameter)});
}

} // namespace

// Going through the setter means a null address raises during construction and no token comes into
// being.
TTokenCellAddress::TTokenCellAddress(std::u16string externalFile, const TCellAddress& address)
    : TToken(TTokenType::CellAddress), ExternalFile(std::move(externalFile)) {
  Set_Address(address);
}

void TTokenCellAddress::Set_Address(const TCellAddress& value) {
  if (value.IsNull()) RaiseNull(u"Address");
  FAddress = value;
}

// The name is checked before the count, so when both are bad the message is about the name.
TTokenFunction::TTokenFunction(const std::u16string& functionName, int32_t argumentCount)
    : TToken(TTokenType::Function) {
  Set_FunctionName(functionName);
  Set_ArgumentCount(argumentCount);
}

void TTokenFunction::Set_FunctionName(const std::u16string& value) {
  if (value.empty()) RaiseNull(u"FunctionName");
  // The lookup only tests that the function is known; the name is stored below as the caller
  // spelled it.
  if (!TXlsFunction::GetData(value)) TVevMessages::ThrowException(FormulaErr::FunctionNotFound, {value, u""});
  FFunctionName = value;
}

void TTokenFunction::Set_ArgumentCount(int32_t value) {
  if (value < 0 || value > 255)
    TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"ArgumentCount", value, 0, 255});
  FArgumentCount = value;
}

TTokenWhitespace::TTokenWhitespace(int32_t whitespaceCount, TTokenWhitespaceCharacter character,
                                   TTokenWhitespacePosition position)
    : TToken(TTokenType::Whitespace), Character(character), Position(position) {
  Set_WhitespaceCount(whitespaceCount);
}

void TTokenWhitespace::Set_WhitespaceCount(int32_t value) {
  // The upper limit only fills in the message: it is the largest int32_t, so no value can exceed
  // it.
  if (value < 1) TVevMessages::ThrowException(VevErr::ParameterNotInRange, {u"WhitespaceCount", value, 1, 2147483647});
  FWhitespaceCount = value;
}

TTokenName::TTokenName(const std::u16string& name, std::u16string sheet, std::u16string externalFile)
    : TToken(TTokenType::Name), Sheet(std::move(sheet)), ExternalFile(std::move(externalFile)) {
  Set_Name(name);
}

void TTokenName::Set_Name(const std::u16string& value) {
  if (value.empty()) RaiseNull(u"Name");
  // Needed for the call only; its result is not used, so it does not affect whether the name is
  // accepted.
  bool isInternal = false;
  if (!TXlsNamedRange::IsValidRangeName(value, isInternal)) TVevMessages::ThrowException(InvalidRangeName, {value});
  FName = value;
}

TTokenData::TTokenData(const TFormulaValue& data) : TToken(TTokenType::Data) { Set_Data(data); }

void TTokenData::Set_Data(const TFormulaValue& value) {
  // An array is accepted without asking IsEmpty; only a value that is not an array can be refused
  // as empty.
  if (!value.IsArray() && value.IsEmpty()) RaiseNull(u"Data");
  FData = value;
}

TTokenDataArray::TTokenDataArray(TFormulaValueArray2 data) : TToken(TTokenType::DataArray) {
  Set_Data(std::move(data));
}

void TTokenDataArray::Set_Data(TFormulaValueArray2 value) {
  if (!value) RaiseNull(u"Data");
  FData = std::move(value);
}

// The limit is itself a permitted index. On an empty list, RemoveAt and Get_Item pass -1, so every
// index is refused.
void TTokenList::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index > limit) RaiseArgEx();
}

void TTokenList::Insert(int32_t index, std::unique_ptr<TToken> token) {
  // Count() is allowed here so that a token can be put at the end: with three tokens, index 3
  // appends and 4 raises. The list is unchanged after a raise, but the token passed in is freed,
  // since this method already owns it.
  CheckIndex(index, Count());
  FList.insert(FList.begin() + index, std::move(token));
}

void TTokenList::RemoveAt(int32_t index) {
  CheckIndex(index, Count() - 1);
  FList.erase(FList.begin() + index);
}

// The list keeps ownership, so the pointer must not be deleted and is valid only until its token
// is removed or the list is cleared or destroyed. Inserting other tokens does not invalidate it,
// because only the owning pointers move.
TToken* TTokenList::Get_Item(int32_t index) const {
  CheckIndex(index, Count() - 1);
  return FList[static_cast<size_t>(index)].get();
}

std::shared_ptr<ITokenList> TTokenList_Create(int32_t capacity) { return std::make_shared<TTokenList>(capacity); }

} // namespace sarvex
