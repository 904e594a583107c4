#pragma once
// Public formula tokens: a formula as plain objects (operands, operators, calls, parentheses and
// white space) in the reverse Polish order in which it is stored. Rows and columns count from 1.
// Setters that check their value raise the core message and leave the field as it was.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

enum class TTokenType : int32_t {
  CellAddress = 0,
  RelativeCellAddress = 1,
  CellRange = 2,
  RelativeCellRange = 3,
  Function = 4,
  Operator = 5,
  RangeOp = 6,
  Whitespace = 7,
  Parenthesis = 8,
  Name = 9,
  Data = 10,
  DataArray = 11,
  MissingArgument = 12,
  ReferenceError = 13,
  StructuredReference = 14,
  Unsupported = 15,
};

// The stored operator ids.
enum class TOperator : int32_t {
  Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07, Concat = 0x08, LT = 0x09, LE = 0x0A,
  EQ = 0x0B, GE = 0x0C, GT = 0x0D, NE = 0x0E, UPlus = 0x12, Neg = 0x13, Percent = 0x14,
};
enum class TRangeOp : int32_t { Union = 0, Intersection = 1, Range = 2 };
enum class TTokenWhitespaceCharacter : int32_t { Space = 0, LineBreak = 1 };
enum class TTokenWhitespacePosition : int32_t { BeforeToken = 0, BeforeOpenParen = 1, BeforeCloseParen = 2 };

class TToken : public TSarvexObject {
public:
  explicit TToken(TTokenType tokenType) : FTokenType(tokenType) {}
  TTokenType TokenType() const noexcept { return FTokenType; }

private:
  TTokenType FTokenType;
};

class TTokenCellAddress : public TToken {
public:
  TTokenCellAddress(std::u16string externalFile, const TCellAddress& address);
  std::u16string ExternalFile;
  const TCellAddress& Address() const { return FAddress; }
  // Refuses an empty address.
  void Set_Address(const TCellAddress& value);

private:
  TCellAddress FAddress;
};

class TTokenRelativeCellAddress : public TToken {
public:
  // The offsets are the signed distances from the formula's cell.
  TTokenRelativeCellAddress(std::u16string externalFile, std::u16string sheet, int32_t rowOffset, int32_t colOffset)
      : TToken(TTokenType::RelativeCellAddress), ExternalFile(std::move(externalFile)), Sheet(std::move(sheet)),
        RowOffset(rowOffset), ColOffset(colOffset) {}
  std::u16string ExternalFile;
  std::u16string Sheet;
  int32_t RowOffset;
  int32_t ColOffset;
};

class TTokenCellRange : public TToken {
public:
  TTokenCellRange(std::u16string externalFile, std::u16string sheet1, std::u16string sheet2, int32_t row1,
                  int32_t col1, int32_t row2, int32_t col2, bool row1Absolute, bool col1Absolute, bool row2Absolute,
                  bool col2Absolute)
      : TToken(TTokenType::CellRange), ExternalFile(std::move(externalFile)), Sheet1(std::move(sheet1)),
        Sheet2(std::move(sheet2)), Row1(row1), Col1(col1), Row2(row2), Col2(col2), Row1Absolute(row1Absolute),
        Col1Absolute(col1Absolute), Row2Absolute(row2Absolute), Col2Absolute(col2Absolute) {}
  std::u16string ExternalFile;
  std::u16string Sheet1, Sheet2;
  int32_t Row1, Col1, Row2, Col2;
  bool Row1Absolute, Col1Absolute, Row2Absolute, Col2Absolute;
};

class TTokenRelativeCellRange : public TToken {
public:
  TTokenRelativeCellRange(std::u16string externalFile, std::u16string sheet1, std::u16string sheet2,
                          int32_t row1Offset, int32_t col1Offset, int32_t row2Offset, int32_t col2Offset)
      : TToken(TTokenType::RelativeCellRange), ExternalFile(std::move(externalFile)), Sheet1(std::move(sheet1)),
        Sheet2(std::move(sheet2)), Row1Offset(row1Offset), Col1Offset(col1Offset), Row2Offset(row2Offset),
        Col2Offset(col2Offset) {}
  std::u16string ExternalFile;
  std::u16string Sheet1, Sheet2;
  int32_t Row1Offset, Col1Offset, Row2Offset, Col2Offset;
};

class TTokenFunction : public TToken {
public:
  TTokenFunction(const std::u16string& functionName, int32_t argumentCount);
  const std::u16string& FunctionName() const { return FFunctionName; }
  int32_t ArgumentCount() const { return FArgumentCount; }
  // Refuses an empty name and one the function table does not know.
  void Set_FunctionName(const std::u16string& value);
  // Refuses a count outside 0..255.
  void Set_ArgumentCount(int32_t value);

private:
  // A user-defined call is built by the converter under the name the workbook knows.
  friend class TFormulaConverterInternalToToken;
  TTokenFunction() : TToken(TTokenType::Function) {}
  std::u16string FFunctionName;
  int32_t FArgumentCount = 0;
};

class TTokenOperator : public TToken {
public:
  explicit TTokenOperator(TOperator op) : TToken(TTokenType::Operator), Operator(op) {}
  TOperator Operator;
  void Set_Operator(TOperator value) { Operator = value; }
};

class TTokenRangeOp : public TToken {
public:
  explicit TTokenRangeOp(TRangeOp op) : TToken(TTokenType::RangeOp), Operator(op) {}
  TRangeOp Operator;
  void Set_Operator(TRangeOp value) { Operator = value; }
};

class TTokenWhitespace : public TToken {
public:
  TTokenWhitespace(int32_t whitespaceCount, TTokenWhitespaceCharacter character, TTokenWhitespacePosition position);
  int32_t WhitespaceCount() const { return FWhitespaceCount; }
  // Refuses a count below 1.
  void Set_WhitespaceCount(int32_t value);
  TTokenWhitespaceCharacter Character;
  TTokenWhitespacePosition Position;
  void Set_Character(TTokenWhitespaceCharacter value) { Character = value; }
  void Set_Position(TTokenWhitespacePosition value) { Position = value; }

private:
  int32_t FWhitespaceCount = 1;
};

class TTokenParenthesis : public TToken {
public:
  TTokenParenthesis() : TToken(TTokenType::Parenthesis) {}
};

class TTokenName : public TToken {
public:
  // Sheet: the sheet a local name belongs to, empty for a global name; ExternalFile: the
  // workbook of an external name, empty for this one.
  TTokenName(const std::u16string& name, std::u16string sheet, std::u16string externalFile);
  const std::u16string& Name() const { return FName; }
  // Refuses an empty name and one that is no valid range name.
  void Set_Name(const std::u16string& value);
  std::u16string Sheet;
  std::u16string ExternalFile;

private:
  std::u16string FName;
};

class TTokenData : public TToken {
public:
  explicit TTokenData(const TFormulaValue& data);
  const TFormulaValue& Data() const { return FData; }
  // Refuses the empty value.
  void Set_Data(const TFormulaValue& value);

private:
  TFormulaValue FData;
};

class TTokenDataArray : public TToken {
public:
  explicit TTokenDataArray(TFormulaValueArray2 data);
  const TFormulaValueArray2& Data() const { return FData; }
  // Refuses no array.
  void Set_Data(TFormulaValueArray2 value);

private:
  TFormulaValueArray2 FData;
};

class TTokenMissingArgument : public TToken {
public:
  TTokenMissingArgument() : TToken(TTokenType::MissingArgument) {}
};

class TTokenReferenceError : public TToken {
public:
  TTokenReferenceError(bool isArea, bool is3D) : TToken(TTokenType::ReferenceError), IsArea(isArea), Is3D(is3D) {}
  bool IsArea;
  bool Is3D;
};

class TTokenStructuredReference : public TToken {
public:
  // Items: 0x01 "#All", 0x02 "#Headers", 0x04 "#Data", 0x08 "#Totals", 0x10 "#This Row".
  TTokenStructuredReference(std::u16string externalFile, std::u16string tableName, uint8_t items,
                            std::u16string firstColumn, std::u16string lastColumn, bool spaceAfterComma,
                            bool spacesInside)
      : TToken(TTokenType::StructuredReference), ExternalFile(std::move(externalFile)),
        TableName(std::move(tableName)), Items(items), FirstColumn(std::move(firstColumn)),
        LastColumn(std::move(lastColumn)), SpaceAfterComma(spaceAfterComma), SpacesInside(spacesInside) {}
  std::u16string ExternalFile;
  std::u16string TableName;
  uint8_t Items;
  std::u16string FirstColumn;
  std::u16string LastColumn;
  bool SpaceAfterComma;
  bool SpacesInside;
};

class TTokenUnsupported : public TToken {
public:
  TTokenUnsupported() : TToken(TTokenType::Unsupported) {}
};

// A list of public tokens that owns them; callers share it through std::shared_ptr.
class ITokenList {
public:
  virtual ~ITokenList() = default;
  // The list takes every token added or inserted; removing a token frees it. Indexes outside
  // the list raise the index error.
  virtual void Add(std::unique_ptr<TToken> token) = 0;
  virtual void Clear() = 0;
  virtual void Insert(int32_t index, std::unique_ptr<TToken> token) = 0;
  virtual void RemoveAt(int32_t index) = 0;
  virtual int32_t Count() const = 0;
  virtual TToken* Get_Item(int32_t index) const = 0;
  // Iteration in order.
  using const_iterator = std::vector<std::unique_ptr<TToken>>::const_iterator;
  virtual const_iterator begin() const = 0;
  virtual const_iterator end() const = 0;
};

class TTokenList : public TSarvexObject, public ITokenList {
public:
  explicit TTokenList(int32_t capacity) { FList.reserve(static_cast<size_t>(capacity > 0 ? capacity : 0)); }
  void Add(std::unique_ptr<TToken> token) override { FList.push_back(std::move(token)); }
  void Clear() override { FList.clear(); }
  void Insert(int32_t index, std::unique_ptr<TToken> token) override;
  void RemoveAt(int32_t index) override;
  int32_t Count() const override { return static_cast<int32_t>(FList.size()); }
  TToken* Get_Item(int32_t index) const override;
  const_iterator begin() const override { return FList.begin(); }
  const_iterator end() const override { return FList.end(); }

private:
  void CheckIndex(int32_t index, int32_t limit) const;
  std::vector<std::unique_ptr<TToken>> FList;
};

// A new empty list with room for capacity tokens.
std::shared_ptr<ITokenList> TTokenList_Create(int32_t capacity);

} // namespace sarvex
