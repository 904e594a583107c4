#pragma once
// A defined name as a value, and the rules for name texts: which texts are valid names and how
// the fourteen built-in names are written inside the model and in XLSX files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

class TExcelFile;

// Codes of the built-in defined names; inside the model such a name is the one-character text
// whose character code is the code.
enum class InternalNameRange : int32_t {
  Consolidate_Area = 0,
  Auto_Open = 1,
  Auto_Close = 2,
  Extract = 3,
  Database = 4,
  Criteria = 5,
  Print_Area = 6,
  Print_Titles = 7,
  Recorder = 8,
  Data_Form = 9,
  Auto_Activate = 10,
  Auto_Deactivate = 11,
  Sheet_Title = 12,
  FilterDatabase = 13,
};

// True exactly for the codes of the built-in defined names, 0 to 13.
constexpr bool TInternalNameRangeRTTI(int32_t value) noexcept { return value >= 0 && value <= 13; }

// Where a registered user-defined function lives: in an add-in outside the workbook, whose calls
// go through the external add-in name, or in the workbook, through its internal add-in name.
enum class TUserDefinedFunctionLocation : int32_t { External = 0, Internal = 1 };

// True for the characters that no defined name may contain.
constexpr bool IsNameInvalidChar(char16_t c) noexcept {
  if (c <= 0x2D) return true; // control characters, space and "!" to "-"
  if (c >= 0x7F && c <= 0xBF) return c != 0xB5; // the micro sign is a letter
  switch (c) {
  case u'/': case u':': case u';': case u'<': case u'=': case u'>': case u'@':
  case u'[': case u']': case u'{': case u'}': case u'~':
    return true;
  default:
    return false;
  }
}

// The option word's bits that a name value reads.
inline constexpr int32_t NameOptionProc = 0x08;    // a function or command name
inline constexpr int32_t NameOptionBuiltIn = 0x20; // a built-in name

// The workbook API gives and takes the indexes and coordinates 1-based, the name list 0-based.
struct TXlsNamedRange {
  std::u16string Name;
  int32_t SheetIndex = 0;     // the sheet of the rectangle
  int32_t NameSheetIndex = 0; // 0 for a name of the whole workbook, else the sheet it is local to
  int32_t OptionFlags = 0;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Bottom = 0;
  int32_t Right = 0;
  std::u16string RangeFormula; // when not empty, it takes the place of the rectangle
  std::u16string Comment;

  static TXlsNamedRange Create(std::u16string name, int32_t sheetIndex, int32_t top, int32_t left, int32_t bottom,
                               int32_t right, int32_t optionFlags, std::u16string rangeFormula);
  static TXlsNamedRange Create(std::u16string name, int32_t nameSheetIndex, int32_t sheetIndex, int32_t top,
                               int32_t left, int32_t bottom, int32_t right, int32_t optionFlags,
                               std::u16string rangeFormula);
  static TXlsNamedRange Create(std::u16string name, int32_t nameSheetIndex, int32_t sheetIndex, int32_t top,
                               int32_t left, int32_t bottom, int32_t right, int32_t optionFlags,
                               std::u16string rangeFormula, std::u16string comment);
  // A name defined by its formula; the rectangle is the single cell 1, 1 of sheet 1.
  static TXlsNamedRange Create(std::u16string name, int32_t nameSheetIndex, int32_t optionFlags,
                               std::u16string rangeFormula);

  static TXlsNamedRange Null() { return {}; }
  // Null when the rectangle, the option flags and the name are all zero or empty.
  bool IsNull() const noexcept {
    return Top == 0 && Left == 0 && Bottom == 0 && Right == 0 && OptionFlags == 0 && Name.empty();
  }
  bool HasValue() const noexcept { return !IsNull(); }
  bool Get_Proc() const noexcept { return (OptionFlags & NameOptionProc) != 0; }
  // A copy with the rectangle 1 lower in every coordinate; the sheet indexes stay.
  TXlsNamedRange Dec() const;

  // The internal form of a built-in name: the one-character text with that code.
  static std::u16string GetInternalName(int32_t code);
  // The internal form of one of the fourteen "_xlnm." texts, with IsInternal true; any other text
  // unchanged, with IsInternal false.
  static std::u16string GetInternal(std::u16string_view text, bool& isInternal);
  // The "_xlnm." form of a built-in name; any other name unchanged.
  static std::u16string GetXlsxInternal(std::u16string_view name);
  // Whether Name may name a range: 1 to 254 characters, none of the forbidden ones, starting with
  // a character from "A" on (not the Arabic question mark) and not readable as a cell reference.
  // A one-character name with a code up to 13 is a built-in name: valid, with IsInternal true.
  static bool IsValidRangeName(std::u16string_view name, bool& isInternal);

  // The stored formula of the name: its formula text read with every reference made 3-D (on the
  // name's sheet when it has no other), or its rectangle as one absolute 3-D reference.
  // IndexBase is what the numbering of this record adds to 0-based numbering (0 or 1).
  std::unique_ptr<TParsedTokenList> GetFormulaData(TExcelFile* xls, int32_t indexBase) const;

  bool operator==(const TXlsNamedRange&) const = default;
};

} // namespace sarvex
