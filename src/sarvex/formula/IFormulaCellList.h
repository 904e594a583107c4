#pragma once
// What the formula printer reaches of a workbook's globals and of a sheet's cell list. The
// workbook model implements both; the printer sits below it and knows them only through these.
#include <cstdint>
#include <optional>
#include <string>

namespace sarvex {

class TExcelFile;
class TParsedTokenList;

// The workbook globals as formula text sees them: the table of sheet references (extern sheets),
// the defined and external names and the workbook API object that owns them.
class IFormulaGlobals {
public:
  virtual ~IFormulaGlobals() = default;

  // The workbook API object that owns the globals, or null.
  virtual TExcelFile* Get_FormulaWorkbook() const = 0;
  // The number of entries of the extern-sheet table.
  virtual int32_t Get_ExternRefsCount() const = 0;
  // The first and last sheet of an entry (0xFFFF: deleted, 0xFFFE: the book itself). Raises the
  // table's index error for an index outside it.
  virtual void GetExternSheetRange(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet) const = 0;
  // The text written in front of a reference through an entry, "!" included ("Sheet1!",
  // "'[Book2.xlsx]Sheet1'!", "[1]Sheet1!", or "!" for the book itself in XLSX name form).
  // NameForm: for an external name; KeepBookNames: book names even in XLSX form.
  virtual std::u16string GetSheetName(int32_t externSheet, bool nameForm, bool keepBookNames,
                                      bool xlsxForm) const = 0;
  // The text of a name: with a negative extern sheet, the 0-based defined name of this workbook
  // (in its XLSX form when ForXlsx); otherwise the 0-based external name of the entry's book.
  // Quoted like a sheet name when it is not a valid name.
  virtual std::u16string GetName(int32_t externSheet, int32_t nameIndex, bool forXlsx) const = 0;
};

// The inputs of a what-if table as its TABLE record holds them (0-based; -1 when deleted).
struct TTableFormulaInputs {
  int32_t OptionFlags = 0; // 0x04: the one input is a row input; 0x08: two inputs
  int32_t FirstInputRow = -1;
  int32_t FirstInputCol = -1;
  int32_t SecondInputRow = -1;
  int32_t SecondInputCol = -1;
};

// The cell list of one sheet as the formula printer sees it.
class IFormulaCellList {
public:
  virtual ~IFormulaCellList() = default;

  // The stored formula of the array formula anchored at the 0-based cell, or null.
  virtual const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const = 0;
  // The inputs of the what-if table anchored at the 0-based cell, or none.
  virtual std::optional<TTableFormulaInputs> TableFormula(int32_t row, int32_t col) const = 0;
  // The workbook globals, or null.
  virtual IFormulaGlobals* Get_FormulaGlobals() const = 0;
};

} // namespace sarvex
