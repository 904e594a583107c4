#pragma once
// The conditional formats of one sheet: the formats in their stored order, the one priority
// sequence their rules share, the pairing of 2010 extension rules while an XLSX sheet is read,
// the range index that finds the rules of a cell, and the sheet's range operations, which change
// every format or none.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/workbook/QuadTree.h"

namespace sarvex {

class TConditionalFormatDXFList : public TSarvexObject {
public:
  TConditionalFormatDXFList();
  ~TConditionalFormatDXFList() override;
  TConditionalFormatDXFList(const TConditionalFormatDXFList&) = delete;
  TConditionalFormatDXFList& operator=(const TConditionalFormatDXFList&) = delete;

  void Clear();
  // Appends and takes the format.
  void Add(std::unique_ptr<TConditionalFormatDXF> format);
  // "Index out of bounds" outside 0..Count-1 for these three.
  void RemoveAt(int32_t index);
  void SetEntry(int32_t index, std::unique_ptr<TConditionalFormatDXF> format);
  TConditionalFormatDXF* Get_Item(int32_t index) const;
  int32_t Get_Count() const { return static_cast<int32_t>(Formats.size()); }

  // ---- Saving
  bool CFNeeds2010(int32_t index) const;
  bool Has2010Entries() const;
  bool NeedsToBeSaved(int32_t index, bool inExtension) const;

  // ---- Pairing 2010 extension rules with base rules while an XLSX sheet is read
  void AddIds(const TConditionalFormatRuleArray& rules);
  void ClearIds();
  // Each extension rule whose identifier names a base rule merges into it (and is freed, its
  // slot set to null); the others form a new format over ranges of target.
  void Mix(TConditionalFormatDXFList& target, bool pivot, std::unique_ptr<TRangeValuesList> ranges,
           TConditionalFormatRuleArray& extensionRules);
  void Add2010(bool pivot, TConditionalFormatRuleArray rules, std::unique_ptr<TRangeValuesList> ranges);

  // ---- Priorities and copies
  // Renumbers the rules of all formats so that priorities are distinct and at least 1.
  void FixPriorities();
  // Appends copies of the formats of source; source being this list raises the internal error.
  void CopyFrom(TConditionalFormatDXFList& source, TSheetInfo* sheetInfo);

  // ---- Following the sheet (0-based). Each computes every format's new state first and
  // changes the list only when all succeeded. The Stage forms compute without changing
  // anything, so that the sheet can commit the result once its other members followed too.
  struct TStaged {
    std::vector<std::unique_ptr<TConditionalFormatDXF>> Formats;
    // A copy of a format was placed in front of its source: priorities need renumbering.
    bool CopyInserted = false;
  };
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, int32_t insertMode, TSheetInfo& sheetInfo);
  TStaged StageInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                  int32_t rowCount, int32_t colCount, int32_t copyMode, int32_t insertMode,
                                  TSheetInfo& sheetInfo) const;
  static bool CopiedOutsideRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol,
                                 int32_t insertMode);
  void DeleteRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  TStaged StageDeleteRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount,
                           TSheetInfo& sheetInfo) const;
  void MoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  TStaged StageMoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) const;
  // Cells changed on another sheet: only the rules' references to that sheet follow.
  TStaged StageArrangeFormulasInsertRange(const TXlsCellRange& cellRange, int32_t rowCount, int32_t colCount,
                                          TSheetInfo& sheetInfo) const;
  TStaged StageArrangeFormulasMoveRange(const TXlsCellRange& cellRange, int32_t newRow, int32_t newCol,
                                        TSheetInfo& sheetInfo) const;
  // Replaces the formats by staged ones; cannot fail.
  void Commit(TStaged staged) noexcept;
  void InvalidateRecalc() { RecalcDirty = true; }

  std::vector<std::unique_ptr<TConditionalFormatDXF>> Formats;
  // Extension identifier (any case) to base rule; only while an XLSX sheet is read.
  struct TCaseInsensitiveLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::unique_ptr<std::map<std::u16string, TConditionalFormatRuleDXF*, TCaseInsensitiveLess>> IdIndex;
  bool PrioritiesDirty = false;
  bool IndexDirty = true;
  bool RecalcDirty = true;
  TQuadTree<TExcelRangeAndRules> RangeIndex{true};
  std::unique_ptr<TExcelRange> LastBox;

private:
  // Duplicates of every format, each changed by f; f may drop one by returning false.
  template <class F>
  TStaged Stage(F&& f) const;
};

} // namespace sarvex
