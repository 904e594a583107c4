#pragma once
// One cell reference as a user writes it ("A1", "$B$3", "Sheet1!C5", "R2C3", "R[-1]C") and the
// library-wide rules for the parts of reference text: column letters, sheet-name quoting, A1
// and R1C1 printing and reading of cell and range references. Rows and columns are 1-based.
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvex {

class TExcelFile;

enum class TReferenceStyle : int32_t { A1 = 0, R1C1 = 1 };

class TCellAddress {
public:
  TCellAddress() = default; // the empty address
  TCellAddress(int32_t aRow, int32_t aCol);
  TCellAddress(int32_t aRow, int32_t aCol, bool aRowAbsolute, bool aColAbsolute);
  TCellAddress(std::u16string aSheet, int32_t aRow, int32_t aCol, bool aRowAbsolute, bool aColAbsolute);
  // Reads the text as Set_CellRef does.
  explicit TCellAddress(std::u16string_view aCellRef);

  static TCellAddress Empty() { return TCellAddress(); }
  bool IsNull() const noexcept { return !FHasValue; }
  bool HasValue() const noexcept { return FHasValue; }

  int32_t Row() const noexcept { return FRow; }
  int32_t Col() const noexcept { return FCol; }
  // Accept 0 up to the largest row or column number; anything else raises message 3 or 4.
  void Set_Row(int32_t value);
  void Set_Col(int32_t value);

  bool RowAbsolute = false;
  bool ColAbsolute = false;
  std::u16string Sheet;

  std::u16string Get_CellRef() const;
  // Reads A1 text; raises message 26 with the text when it does not read.
  void Set_CellRef(std::u16string_view value);
  // aBaseRow, aBaseCol: 0-based cell that relative parts are relative to.
  std::u16string CellRefR1C1(int32_t aBaseRow, int32_t aBaseCol) const;
  std::u16string GetSheetRef() const;

  // Equal rows, columns, flags and sheet (case-sensitive); presence is not compared.
  bool Equals(const TCellAddress& other) const;
  bool operator==(const TCellAddress& other) const { return Equals(other); }
  int32_t GetHashCode() const;

  bool TrySetCellRef(std::u16string_view aCellRef);
  bool TrySetCellRef(std::u16string_view aCellRef, TReferenceStyle aReferenceStyle, int32_t aCellRow, int32_t aCellCol);
  // aCellRow, aCellCol: 1-based cell that relative R1C1 parts are relative to.
  bool TrySetCellRef(std::u16string_view aCellRef, TReferenceStyle aReferenceStyle, int32_t aCellRow, int32_t aCellCol,
                     bool& aNoCol, bool& aNoRow);

  static std::u16string EncodeColumn(int32_t aCol);
  // Position after the column letters, or -1.
  static int32_t ReadSimpleCol(std::u16string_view aText, int32_t aStart, bool aSkipDollars, int32_t& aCol);
  // Position after the row digits (the text length), or -1.
  static int32_t ReadSimpleRow(std::u16string_view aText, int32_t aStart, int32_t& aRow);
  static bool GetFullCol(std::u16string_view aText, int32_t& aCol);
  static bool GetFullRow(std::u16string_view aText, int32_t& aRow);
  static std::u16string QuoteSheet(std::u16string_view aSheetName);
  static bool NameIsReserved(std::u16string_view aName);
  static std::u16string GetR1C1Ref(int32_t aRow, int32_t aCol, int32_t aBaseRow, int32_t aBaseCol, bool aRowAbsolute,
                                   bool aColAbsolute);
  static std::u16string GetR1SimpleRef(int32_t aValue, int32_t aBase, bool aAbsolute);

  // Splits "sheet!cell" into the sheet (unquoted, case kept) and the upper-cased cell part.
  static bool TryParseSheet(std::u16string_view aRef, std::u16string& aSheet, std::u16string& aCellPart);
  static bool TryUnquote(std::u16string_view aText, std::u16string& aUnquoted, int32_t& aPos);
  static std::u16string UnQuote(std::u16string_view aText);
  static void SplitFileName(std::u16string_view aText, std::u16string& aFileName, std::u16string& aSheetPart);
  static bool TryParseUnquotedSheet(TExcelFile* aWorkbook, std::u16string_view aSheetText,
                                    TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2);
  static bool TryA1FullReferences(std::u16string_view aPart1, std::u16string_view aPart2, int32_t& aRow1,
                                  int32_t& aRow2, int32_t& aCol1, int32_t& aCol2);
  static bool TryParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                              TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                              int32_t& aCol1, int32_t& aRow2, int32_t& aCol2, TReferenceStyle aReferenceStyle,
                              int32_t aCellRow, int32_t aCellCol);
  static bool TryParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                              TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                              int32_t& aCol1, int32_t& aRow2, int32_t& aCol2);
  // Raises message 26 with the address when it does not read.
  static void ParseAddress(TExcelFile* aWorkbook, std::u16string_view aAddress, int32_t aActiveSheet,
                           TExcelFile*& aTargetWorkbook, int32_t& aSheet1, int32_t& aSheet2, int32_t& aRow1,
                           int32_t& aCol1, int32_t& aRow2, int32_t& aCol2);

private:
  bool ParseA1Address(std::u16string_view aCellPart);
  bool ParseR1C1Address(std::u16string_view aCellPart, int32_t aCellRow, int32_t aCellCol, bool& aNoCol,
                        bool& aNoRow);

  int32_t FRow = 0;
  int32_t FCol = 0;
  bool FHasValue = false;
};

} // namespace sarvex
