#pragma once
// A table (list object) of a workbook as formulas see it: its name, the cells it covers (rows
// and columns from 1, header and totals rows included), its style and options, and its columns
// with ids that stay with a column when its name or position changes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;

struct TTableColumnDefinition {
  std::u16string Name;
  int32_t Id = -1; // -1 in the answer of a lookup that found no column
  static TTableColumnDefinition Create(std::u16string name, int32_t id) { return {std::move(name), id}; }
  bool operator==(const TTableColumnDefinition&) const = default;
  int32_t GetHashCode() const;
};

struct TTableStyle {
  std::u16string Name;
  bool ShowColumnStripes = false;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
  static TTableStyle Create(std::u16string name, bool showColumnStripes, bool showFirstColumn, bool showLastColumn,
                            bool showRowStripes) {
    return {std::move(name), showColumnStripes, showFirstColumn, showLastColumn, showRowStripes};
  }
  bool operator==(const TTableStyle&) const = default;
  int32_t GetHashCode() const;
};

class ITableDefinition {
public:
  virtual ~ITableDefinition() = default;
  // Appends a column; a repeated id points to the newest column.
  virtual void AddColumn(const TTableColumnDefinition& column) = 0;
  virtual void ClearColumns() = 0;
  // By id: with a workbook and a header row, the header cell's text on the 1-based sheet, else
  // the stored name; an empty name and id -1 when the id is not there.
  virtual TTableColumnDefinition ColumnFromId(int32_t id, TExcelFile* workbook, int32_t sheetIndex) const = 0;
  // The stored column at the 0-based position; raises message 5 outside the columns.
  virtual TTableColumnDefinition ColumnFromPos(int32_t position) const = 0;
  // The sheet column of the id (range left + position), -1 when the id is not there.
  virtual int32_t ColumnInGridFromId(int32_t id) const = 0;
  // By name, ignoring case: the header cells win when a workbook is given and the table has a
  // header row.
  virtual TTableColumnDefinition ColumnFromName(std::u16string_view name, TExcelFile* workbook,
                                                int32_t sheetIndex) const = 0;
  virtual const std::u16string& Get_Name() const = 0;
  virtual void Set_Name(std::u16string value) = 0;
  virtual const TXlsCellRange& Get_Range() const = 0;
  virtual void Set_Range(const TXlsCellRange& value) = 0;
  virtual const std::u16string& Get_Comment() const = 0;
  virtual void Set_Comment(std::u16string value) = 0;
  virtual const TTableStyle& Get_Style() const = 0;
  virtual void Set_Style(const TTableStyle& value) = 0;
  virtual bool Get_HasHeaderRow() const = 0;
  virtual void Set_HasHeaderRow(bool value) = 0;
  virtual bool Get_HasTotalsRow() const = 0;
  virtual void Set_HasTotalsRow(bool value) = 0;
  virtual bool Get_HasAutofilter() const = 0;
  virtual void Set_HasAutofilter(bool value) = 0;
  virtual int32_t Get_ColumnCount() const = 0;
};

class TTableDefinition : public TSarvexObject, public ITableDefinition {
public:
  void AddColumn(const TTableColumnDefinition& column) override;
  void ClearColumns() override;
  TTableColumnDefinition ColumnFromId(int32_t id, TExcelFile* workbook, int32_t sheetIndex) const override;
  TTableColumnDefinition ColumnFromPos(int32_t position) const override;
  int32_t ColumnInGridFromId(int32_t id) const override;
  TTableColumnDefinition ColumnFromName(std::u16string_view name, TExcelFile* workbook,
                                        int32_t sheetIndex) const override;
  const std::u16string& Get_Name() const override { return FName; }
  void Set_Name(std::u16string value) override { FName = std::move(value); }
  const TXlsCellRange& Get_Range() const override { return FRange; }
  void Set_Range(const TXlsCellRange& value) override { FRange = value; }
  const std::u16string& Get_Comment() const override { return FComment; }
  void Set_Comment(std::u16string value) override { FComment = std::move(value); }
  const TTableStyle& Get_Style() const override { return FStyle; }
  void Set_Style(const TTableStyle& value) override { FStyle = value; }
  bool Get_HasHeaderRow() const override { return FHasHeaderRow; }
  void Set_HasHeaderRow(bool value) override { FHasHeaderRow = value; }
  bool Get_HasTotalsRow() const override { return FHasTotalsRow; }
  void Set_HasTotalsRow(bool value) override { FHasTotalsRow = value; }
  bool Get_HasAutofilter() const override { return FHasAutofilter; }
  void Set_HasAutofilter(bool value) override { FHasAutofilter = value; }
  int32_t Get_ColumnCount() const override { return static_cast<int32_t>(FColumns.size()); }

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  // The plain text of a header cell of the table on the 1-based sheet.
  std::u16string HeaderText(TExcelFile& workbook, int32_t sheetIndex, int32_t col) const;

  std::u16string FName;
  TXlsCellRange FRange;
  std::u16string FComment;
  TTableStyle FStyle;
  bool FHasHeaderRow = false;
  bool FHasTotalsRow = false;
  bool FHasAutofilter = false;
  std::vector<TTableColumnDefinition> FColumns;
  std::unordered_map<int32_t, int32_t> FColumnIndex; // id -> position
};

// A new, empty definition.
std::shared_ptr<ITableDefinition> TTableDefinition_Create();

} // namespace sarvex
