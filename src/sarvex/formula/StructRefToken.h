#pragma once
// A structured reference to a table ("Table1[Col]", "Tbl[[#Headers],[A]:[B]]", "Tbl[@Col]"): the
// table name and the parsed arguments between the outer brackets. Column ids follow a column
// when its name changes; the names as written are kept for printing when the table is away.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class IStructRefAreas;
class TExcelFile;
class TTableDefinition;

struct TStructRefArgs {
  static constexpr uint8_t All = 0x01;
  static constexpr uint8_t Headers = 0x02;
  static constexpr uint8_t Data = 0x04;
  static constexpr uint8_t Totals = 0x08;
  static constexpr uint8_t ThisRow = 0x10;

  int32_t FirstColumnId = 0; // -1 when not resolved
  int32_t LastColumnId = 0;
  uint8_t Items = 0;
  std::u16string FirstColumnName; // as written, escapes removed
  std::u16string LastColumnName;  // the second column of a range, as written
  bool SpaceAfterComma = false;
  bool SpacesInside = false;

  static TStructRefArgs Create() { return {}; }
  bool operator==(const TStructRefArgs&) const = default;
};

struct TPendingStructRef;

// Held by a token whose arguments a read completes later: the waiting entry watches it to know
// whether the token still exists (a formula or table that a read leaves out takes its tokens
// with it). A copy of the token is not the one that waits, so the mark is not copied.
class TPendingMark {
public:
  TPendingMark() = default;
  TPendingMark(const TPendingMark&) {}
  TPendingMark& operator=(const TPendingMark&) { return *this; }
  std::weak_ptr<const char> Watch() {
    if (!FMark) FMark = std::make_shared<const char>('\0');
    return FMark;
  }

private:
  std::shared_ptr<const char> FMark;
};

class TStructRefToken : public TBaseParsedToken {
public:
  // From formula text: the arguments are parsed now, or (readingXlsx) left for
  // EnsureArgsAfterReadingXlsx once the workbook's tables are known. position and formulaText
  // only serve the messages.
  TStructRefToken(TExcelFile* xls, bool readingXlsx, int32_t position, std::u16string_view formulaText,
                  std::u16string argsText, std::u16string tableName, int32_t externIndex);
  // From public tokens: the column ids are looked up by name when xls holds the table.
  TStructRefToken(TExcelFile* xls, int32_t externIndex, std::u16string tableName, const TStructRefArgs& args);

  std::u16string TableName;
  // The text between the outer brackets as it was read.
  std::u16string ArgsText;
  int32_t ExternIndex; // -1: a table of this workbook
  TStructRefArgs Args;
  // The text named no table: TableName is the table that held the formula's cell.
  bool TableNameImplied = false;

  // The id of the error constant; the base id -1 tells it apart.
  int32_t Get_GetId() const override { return 0x1C; }
  int32_t Get_GetBaseId() const override { return -1; }
  TBaseParsedToken* MemberwiseClone() const override { return new TStructRefToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

  // Finds the table and parses argsText: messages 14 (a character out of place), 18 (a missing
  // "]"), 197 (a column the table does not have) and 15 (a table missing from this workbook).
  static TStructRefArgs GetParsedArgs(TExcelFile* xls, int32_t externIndex, const std::u16string& tableName,
                                      std::u16string_view argsText, int32_t position, std::u16string_view formulaText);
  // Completes a reference read from XLSX once the workbook is loaded: a reference written without
  // a table takes the table of its cell; a missing table leaves the column ids at -1.
  static void EnsureArgsAfterReadingXlsx(TExcelFile* xls, const TPendingStructRef& pending);
  // Whether a column name is written in brackets of its own ("Tbl[[Q1: Sales]]") also where a
  // bare name may stand ("Tbl[Col]"); every printer decides so.
  static bool ColumnNeedsOwnBrackets(std::u16string_view name);
  // The column name as written between brackets: an apostrophe before every "'", "#", "[" and
  // "]", and before "@" except in XLSX text.
  static std::u16string EscapeColumnName(std::u16string_view name, bool writingXlsx);
  // The reference as formula text without a workbook prefix; "#REF!" when a column it names no
  // longer exists.
  std::u16string GetText(bool writingXlsx, TExcelFile* xls, bool withTableName = true) const;
  // Whether a package gets the reference back without its table name, as it was read, for a
  // formula in the 0-based cell: only while that cell lies inside the table.
  bool ShortFormAt(TExcelFile* xls, int32_t row, int32_t col) const;
  // The text between the outer brackets that GetText writes; empty (with columnMissing) when a
  // column it names no longer exists.
  std::u16string GetArgsText(bool writingXlsx, TExcelFile* xls, bool& columnMissing) const;
  // The rectangle the reference denotes (two corner addresses, 1-based) for a formula in the
  // 0-based row; #N/A without the table, #REF! for a missing row or column, #VALUE! for "#This
  // Row" outside the data rows. Column ids found on the way are stored.
  TFormulaValue EvaluateRef(TExcelFile* xls, int32_t row);
  // Appends its BIFF8 bytes, id included. BIFF8 has no structured references: the 3-D area it
  // denotes when structRefs resolves it, else a 3-D area error (on EXTERNSHEET 0 without them).
  void WriteBiff8(std::vector<uint8_t>& data, IStructRefAreas* structRefs);

protected:
  TStructRefToken(const TStructRefToken&) = default;

public:
  TPendingMark PendingMark;
};

// A structured reference read from XLSX, to be completed when all tables are known.
struct TPendingStructRef {
  TStructRefToken* Token = nullptr;
  std::u16string ArgsText;
  int32_t StartCol = 0;
  int32_t StartRow = 0;
  int32_t FormulaSheet = -1;
  std::weak_ptr<const char> Alive; // expires with the token
};

// The structured references of one XLSX load still to be completed, in the order they were met.
class TPendingStructRefList : public std::vector<TPendingStructRef> {
public:
  static std::unique_ptr<TPendingStructRefList> Create() { return std::make_unique<TPendingStructRefList>(); }
};

} // namespace sarvex
