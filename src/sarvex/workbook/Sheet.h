#pragma once
// The base of every sheet section of a workbook: it owns everything of one sheet (cells, columns,
// settings, page setup, protection, window, custom views, the raw records kept for writing back),
// loads its substream through the record loader, writes a worksheet-shaped substream in a fixed
// record order, knows the exact byte count of that output and copies itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/core/MergedCellPosition.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SheetView.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/BaseSection.h"
#include "sarvex/workbook/CellMetadataRefs.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/workbook/DrawingLayer.h"

namespace sarvex {

enum class TSheetType : int32_t { Worksheet = 0, Chart = 1, Dialog = 2, Macro = 3, Other = 4 };

class TWorkbookGlobals;
class TSheetGlobals;
class TPageSetup;
class TPageBreakList;
class TSheetProtection;
class TColInfoList;
class TScenarios;
class TSortAndFilter;
class TCellList;
class TPivotViewList;
class TDConn;
class TWindow;
class TCustomViewList;
class TQueryTableList;
class TXlsxPivotTableList;
class TMiscRecordList;
class TNoteList;
class THLinkList;
class TDataValidationList;
class TMergedCells;
class TCodeNameRecord;
class TSheetExtRecord;
class TSheetInfo;
class TAutoFilter;
class TSetupRecord;
struct TXlsCellRange;
class TEncryptionData;
class TXlsxTableList;
class TDeletedRanges;
class TConditionalFormatDXFList;
class TParsedTokenList;
class TXlsxKeptSheetParts;
class TShapeProperties;
template <class T>
class TRangeList;
struct TCondFmtEvalContext;
class TConditionalFormatDrawingInfo;
class TXlsxTableStyleRecord;
class TDXFRecordList;

class TSheet : public TBaseSection {
public:
  // skipAll with skipSettings creates no member (a copy supplies them all); skipSettings alone
  // leaves out the settings members; otherwise every member is created empty.
  TSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll, const TGuid& sheetGuid, bool isMacroSheet);
  ~TSheet() override;
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  // Section size (BOF, EOF) plus the sheet's records.
  int64_t TotalSize(TEncryptionData* encryption, bool sstFlag) const override;
  int64_t TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                         bool sstFlag) const override;
  // Reads records until the sheet has its EOF; first is the sheet's BOF, already read.
  void LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) override;

  // The subclass copies its own members.
  virtual void DoExtraCopy(TSheet& dest, TSheetInfo* sheetInfo, bool copyAll) const {}
  // An empty sheet of the same class.
  virtual std::unique_ptr<TSheet> CreateSheet(TWorkbookGlobals* globals, bool skipSettings, bool skipAll,
                                              const TGuid& sheetGuid) const = 0;
  // A copy of the sheet for the globals of sheetInfo (its own without them); the copy becomes
  // sheetInfo's destination sheet when it has none.
  virtual std::unique_ptr<TSheet> DoCopyTo(TSheetInfo* sheetInfo) const;
  // Bytes SaveGenericSheet writes for the range (the whole sheet for null).
  virtual int64_t TotalSheetSize(TEncryptionData* encryption, const TXlsCellRange* cellRange) const;
  virtual TSheetType Get_SheetType() const = 0;
  virtual bool Get_International() const { return false; }
  virtual void Set_International(bool value) {}
  virtual int32_t Get_ChartCount() const { return 0; }
  virtual void EnsureRequiredRecords() { EnsureRequiredRecordsSheet(); }

  // Null for no sheet.
  static std::unique_ptr<TSheet> Clone(const TSheet* sheet, TSheetInfo* sheetInfo);
  // Makes the destination sheet without its settings, copies what is not a setting into it and
  // takes the default column widths; the sheet is left in sheetInfo.
  std::unique_ptr<TSheet> CopyMiscData(TSheetInfo* sheetInfo) const;
  void DoRealCopyTo(TSheet& dest, TSheetInfo* sheetInfo, bool copyAll) const;
  // A copy of a list of kept raw records for another sheet (an empty list for none).
  static std::unique_ptr<TMiscRecordList> CopyMiscList(const TMiscRecordList* list, TSheetInfo* sheetInfo);
  // An empty sheet of the same class with the same globals, GUID and code name.
  std::unique_ptr<TSheet> ClearValues();
  // Empties the cells and notes, frees both drawings and drops the tables, releasing their names.
  void DestroyNet();
  // Drops the tables, releasing their names in the workbook.
  void ClearXlsxTables();
  // The sheet's tables, made empty on first use over the workbook's table registry.
  TXlsxTableList& EnsureTables();
  int32_t TableCount() const;

  void EnsureRequiredRecordsSheet();
  // BOF, settings, cells, window and the rest in the fixed order of a worksheet substream.
  void SaveGenericSheet(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* cellRange);

  // Rows and columns (0-based).
  int32_t GetRowOptions(int32_t row) const;
  void SetRowOptions(int32_t row, int32_t options);
  int32_t GetColOptions(int32_t col) const;
  void SetColOptions(int32_t col, int32_t options);
  int32_t GetRowOutlineLevel(int32_t row) const { return GetRowOptions(row) & 7; }
  int32_t GetColOutlineLevel(int32_t col) const { return (GetColOptions(col) >> 8) & 7; }
  void SetRowOutlineLevel(int32_t row, int32_t level);
  void SetColOutlineLevel(int32_t col1, int32_t col2, int32_t level);
  void CollapseRows(int32_t row, int32_t level, int32_t childrenMode, bool isNode);
  void CollapseCols(int32_t col, int32_t level, bool collapse, int32_t collapseKind);
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const;
  void SetRowHeight(int32_t row, int32_t height);
  int64_t CalcHeight(int32_t row1, int32_t row2) const;
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const;
  void SetColWidth(int32_t col, int32_t width);
  void SetColWidth(int32_t col1, int32_t col2, int32_t width);
  bool GetRowHidden(int32_t row) const;
  void SetRowHidden(int32_t row, bool hidden);
  bool GetColHidden(int32_t col) const;
  void SetColHidden(int32_t col, bool hidden);
  void SetColHidden(int32_t col1, int32_t col2, bool hidden);
  int32_t GetRowFormat(int32_t row) const;
  int32_t GetColFormat(int32_t col) const;
  void SetRowFormat(int32_t row, int32_t xf, bool resetCells);
  void SetColFormat(int32_t col, int32_t xf, bool resetCells);
  void SetColFormat(int32_t col1, int32_t col2, int32_t xf, bool resetCells);
  bool HasCol(int32_t col) const;
  void DeleteEmptyRowRecords();

  // Sheet settings.
  int32_t Get_DefRowHeight() const;
  void Set_DefRowHeight(int32_t value);
  int32_t Get_DefRowFlags() const;
  void Set_DefRowFlags(int32_t value);
  int32_t VisualDefRowHeight(bool useFontHeight) const;
  TExcelColor GetSheetTabColor() const;
  void SetSheetTabColor(const TExcelColor& color);
  std::u16string Get_CodeName() const;
  void Set_CodeName(const std::u16string& value);
  void Set_BgPic(std::unique_ptr<TBaseRecord> record);
  bool Get_Selected() const;
  void Set_Selected(bool value);
  int32_t Get_Zoom() const;
  void Set_Zoom(int32_t zoom);
  int32_t GetViewType() const;
  void GetSheetView(TSheetView& view) const;
  void SetSheetView(const TSheetView& view);
  void Get_Margins(TXlsMargins& margins) const;
  void Set_Margins(const TXlsMargins& margins);
  // The null value without a PLS record.
  TPrinterDriverSettings Get_PrinterDriverSettings() const;
  void Set_PrinterDriverSettings(const TPrinterDriverSettings& settings);
  int32_t Get_PrintOptions() const;
  void Set_PrintOptions(int32_t value);
  bool Get_PrintLandscape() const;
  void Set_PrintLandscape(bool value);
  TSheetProtectionOptions GetSheetProtectionOptions() const;
  void SetSheetProtectionOptions(const TSheetProtectionOptions& options);
  void ScrollWindow(int32_t pane, int32_t row, int32_t col);
  // (row, column).
  std::pair<int32_t, int32_t> GetWindowScroll(int32_t pane) const;
  void FreezePanes(int32_t row, int32_t col);
  void SplitWindow(int32_t x, int32_t y);
  // (rows, columns).
  std::pair<int32_t, int32_t> GetFrozenPanes() const;
  // (vertical, horizontal) split positions.
  std::pair<int32_t, int32_t> GetSplitWindow() const;
  int32_t GetActivePaneForSelection() const;
  void AddOrRemovePane(bool hasPane);
  void InitXlsx();
  void ResetSheetSettings();
  // The box of the comment at the 0-based cell; none when the cell has no comment or the sheet
  // no drawing. Defined with the drawing objects, which own the box's type.
  std::unique_ptr<TCommentProperties> GetCommentProperties(int32_t row, int32_t col, TExcelFile& workbook) const;
  // Radio buttons of a loaded sheet joined into their groups; sheetIndex is 0-based.
  void FixRadioButtons(TExcelFile& workbook, int32_t sheetIndex);
  // The sheet's own page setup and auto-filter for the empty GUID, else those of the custom view
  // with that GUID, or null.
  TPageSetup* GetCustomViewSetup(const TGuid& guid) const;
  TAutoFilter* GetCustomViewAutoFilter(const TGuid& guid) const;
  bool HasAutoFilter() const;
  // Column count -1, the filter records and sorts emptied, the filter mode cleared.
  void RemoveAutoFilter();
  // The auto-filter's range: the area of the sheet's hidden built-in name 13 (0-based); null
  // without auto-filter, without the name or with a negative bound.
  TXlsCellRange GetAutoFilterRange(int32_t sheetIndex) const;
  // Whether the sheet has an auto-filter that covers the cell.
  bool HasAutoFilter(int32_t sheetIndex, int32_t row, int32_t col) const;
  // (first, last) column of each filter column from col1 to col2: a merged area counts once.
  std::vector<std::pair<int32_t, int32_t>> GetColumnsForAutoFilter(int32_t row, int32_t col1, int32_t col2) const;
  // A new auto-filter with its header on row from col1 to col2 (criteria of another filter go);
  // no filter columns remove it.
  void SetAutoFilter(int32_t sheetIndex, int32_t row, int32_t col1, int32_t col2);
  // The drop-down buttons of the drawing become one per column (or merged cells) of the range.
  void ReplaceAutoFilterButtons(const TXlsCellRange& range);
  // The auto-filter over the whole range as a file gives it, keeping the criteria already read.
  void SetAutoFilterRange(int32_t sheetIndex, const TXlsCellRange& range);
  // After a copy of the sheet: the filter of the source (its range, null for none) or none.
  void AddNewAutoFilter(int32_t sheetIndex, const TXlsCellRange& sourceRange);
  // Cells inserted or deleted: the range and the criteria's columns follow as follow moves an
  // area (false: the area is gone, and so is the filter).
  void AutoFilterFollows(int32_t sheetIndex, const std::function<bool(TXlsCellRange&)>& follow);
  // Whether the sheet's charts or drawing objects refer to another workbook; the sheet keeps
  // neither yet.
  bool HasExternRefs() const { return false; }
  // The drawing (or header-image drawing), made through the workbook's drawing factory when the
  // sheet has none; without a factory the file is refused, naming drawing objects.
  ISheetDrawing& EnsureDrawing(bool headerImage);
  // An auto shape built from its description into the sheet's drawing.
  void AddAutoShape(const TShapeProperties& shape, TExcelFile& workbook);
  // True when either drawing holds a tree.
  bool HasDrawing() const;
  // ---- Range operations (0-based ranges): the sheet hands each to the lists that hold
  // positions (cells, merged cells, page breaks) in a fixed order. At most one of rowCount and
  // colCount is non-zero.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo);
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  // Notifications of a change made on another sheet: this sheet's formulas follow it.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  // Names removed: the formulas of the tables renumber their name references.
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // The format a cell shows (row, col 0-based): first under the style of a table that covers it
  // (when asked and the sheet has tables; lookup finds table styles by name), then under the
  // conditional formats; null when nothing changes it. drawingInfo gets the data bar and icon.
  TVevFormat ConditionallyModifyFormatXlsx(
      const TVevFormat& format, int32_t row, int32_t col, bool applyTableStyles,
      const std::function<bool(std::u16string_view, const TXlsxTableStyleRecord*&, const TDXFRecordList*&)>& lookup,
      const TExcelColor& normalFontColor, const TCondFmtEvalContext& context,
      std::unique_ptr<TConditionalFormatDrawingInfo>& drawingInfo);
  void ClearRange(const TXlsCellRange& range);
  void ClearDataButNoFormats(const TXlsCellRange& range);
  void ClearFormats(const TXlsCellRange& range);

  // ---- Merged cells (0-based corners, put in order first)
  // Merges the rectangle with every merged area it overlaps into one area.
  void MergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  // Removes the merged area with exactly these bounds.
  void UnMergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  // Removes the merged areas lying wholly inside the rectangle (onlyFullyInside) or touching it.
  void UnMergeAllCellsInRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool onlyFullyInside);
  // The merged area holding the cell, or the cell itself.
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const;
  int32_t CellMergedListCount() const;
  // The index-th (0-based) merged area as a 1-based range; all bounds 1 outside the list.
  TXlsCellRange CellMergedList(int32_t index) const;
  // The merged area after position as a 1-based range, advancing position; the null range
  // once every area was visited.
  TXlsCellRange CellMergedNext(TMergedCellPosition& position) const;
  // Every merged area of the sheet, 0-based, in list order.
  std::vector<TXlsCellRange> MergedAreas() const;

  // Keeps extension XML of the XLSX sheet part for writing back.
  void AddUnknownExtLst(std::unique_ptr<TFutureStorageRecord> xml) { TFutureStorage::Add(SheetExtensions, std::move(xml)); }
  // Takes over a sheet read from a Pocket Excel file: its default row height, a copy of its
  // columns, its cells and its window, the two windows' selections exchanged.
  void MergeFromPxlSheet(TSheet& other);
  void FixGuts();

  TWorkbookGlobals* Globals;
  TGuid SheetGuid;
  std::unique_ptr<TSheetGlobals> SheetGlobals;
  std::unique_ptr<TPageSetup> PageSetup;
  std::unique_ptr<TBaseRecord> BackgroundPicture;
  std::unique_ptr<TMiscRecordList> BigNames;
  std::unique_ptr<TSheetProtection> Protection;
  std::unique_ptr<TColInfoList> Columns;
  std::unique_ptr<TScenarios> Scenarios;
  std::unique_ptr<TSortAndFilter> SortAndFilter;
  std::unique_ptr<TBaseRecord> Dimensions;
  std::unique_ptr<TCellList> Cells;
  // The sheet's drawing (MSODRAWING with its OBJ and TXO records) and the drawing of its header
  // and footer pictures (HEADERIMAGE); null while empty.
  std::unique_ptr<ISheetDrawing> Drawing;
  std::unique_ptr<ISheetDrawing> HeaderImage;
  // The chart of a chart sheet or of a chart object's sheet; null while the sheet holds none.
  std::unique_ptr<TCoreChartDef> Chart;
  // Charts of a BIFF5/BIFF7 source that were not read (the sheet's embedded ones and a chart
  // sheet's own): each save leaves each of them out with a report.
  int32_t ChartsNotRead = 0;
  // NOTE records kept as read until notes are modelled.
  std::unique_ptr<TNoteList> Notes;
  std::unique_ptr<TPivotViewList> PivotViews;
  std::unique_ptr<TDConn> Connections;
  std::unique_ptr<TWindow> Window;
  std::unique_ptr<TCustomViewList> CustomViews;
  std::unique_ptr<TMiscRecordList> RRSortRecords;
  std::unique_ptr<TRangeList<TMergedCells>> MergedCells;
  std::unique_ptr<TBaseRecord> LRng;
  std::unique_ptr<TQueryTableList> QueryTables;
  // The conditional formats, with the CONDFMT, CF, CONDFMT12, CF12 and CFEX records of an XLS
  // file kept raw inside until that file form is read.
  std::unique_ptr<TConditionalFormatDXFList> ConditionalFormats;
  // For the workbook's own code, which sees the conditional formats only through their sheet:
  // marks them for evaluation again, renumbers their priorities, and counts them (0 without).
  void InvalidateConditionalFormatsRecalc();
  void FixConditionalFormatPriorities();
  int32_t ConditionalFormatCount() const;
  // Leaves out each rule for which drop, given the 0-based top left cell of its format's
  // rectangle and one of the rule's formulas, answers true; a format left without rules goes.
  void DropConditionalRules(const std::function<bool(int32_t, int32_t, const TParsedTokenList&)>& drop);
  std::unique_ptr<THLinkList> Hyperlinks;
  std::unique_ptr<TDataValidationList> DataValidations;
  std::unique_ptr<TCodeNameRecord> CodeName;
  std::unique_ptr<TMiscRecordList> WebPublish;
  std::unique_ptr<TSheetExtRecord> SheetExt;
  std::unique_ptr<TMiscRecordList> Features;
  std::unique_ptr<TMiscRecordList> Features11;
  std::unique_ptr<TMiscRecordList> UnknownRecords;
  // Tables (list objects); null while the sheet has none.
  std::unique_ptr<TXlsxTableList> Tables;
  // Pivot tables read from an XLSX sheet part; null while the sheet has none.
  std::unique_ptr<TXlsxPivotTableList> XlsxPivotTables;
  // Unrecognised extension XML of an XLSX sheet part; created on first use.
  std::unique_ptr<TFutureStorage> SheetExtensions;
  // The metadata indexes of cells read from an XLSX sheet part; null when none has any.
  std::unique_ptr<TCellMetadataRefs> CellMetadata;
  // The metadata indexes that a copy of range in copyMode carries: those of the cells whose
  // content the copy takes. The copies refer to the same entries of the workbook's metadata.
  std::vector<TCellMetadataAt> MetadataToCopy(const TXlsCellRange& range, int32_t copyMode) const;
  // Gives the cells at destRow, destCol on the indexes of a copy.
  void PutMetadata(const std::vector<TCellMetadataAt>& items, int32_t destRow, int32_t destCol);
  // The further XML of XLSX cells goes with copies of its cells likewise.
  std::vector<TCellXmlAt> CellXmlToCopy(const TXlsCellRange& range, int32_t copyMode) const;
  void PutCellXml(const std::vector<TCellXmlAt>& items, int32_t destRow, int32_t destCol);
  // Query tables, slicers, timelines, OLE objects and ActiveX controls of an XLSX sheet part.
  std::unique_ptr<TXlsxKeptSheetParts> XlsxParts;

  // A feature of an XLSX sheet part that is not read yet, with the number of items met: the
  // cells load, and every save and every edit that would need it is refused naming it.
  struct TUnreadFeature {
    std::u16string Name;
    int32_t Count = 0;
  };
  std::vector<TUnreadFeature> UnreadFeatures;
  void NoteUnreadFeature(std::u16string_view name) {
    for (TUnreadFeature& f : UnreadFeatures)
      if (f.Name == name) {
        ++f.Count;
        return;
      }
    UnreadFeatures.push_back({std::u16string(name), 1});
  }

private:
  void DoResetRow(int32_t row, int32_t xf);
  void ResetColumns(int32_t col1, int32_t col2, int32_t xf);
  // The SETUP record of the page setup, created when missing.
  TSetupRecord& EnsureSetup();
  int64_t SheetSize(const TXlsCellRange* cellRange, TSheetType type) const;
  // A frozen split and the first cell past it follow whole rows or columns inserted (counts > 0)
  // or deleted (< 0) at range.
  void PaneFollows(const TXlsCellRange& range, int32_t rowCount, int32_t colCount);
  // The cells' metadata indexes follow rowCount rows or colCount columns inserted (positive) or
  // deleted (negative) at block; ClearMetadata drops those of the cleared cells.
  void MetadataFollows(const TXlsCellRange& block, int64_t rowCount, int64_t colCount);
  void ClearMetadata(const TXlsCellRange& range);
  // The metadata indexes and the further XML of cells: each cell's new place, or false when gone.
  void ArrangeByCell(const std::function<bool(int32_t&, int32_t&)>& move);
  // Protected ranges and the auto-filter after rowCount rows or colCount columns were inserted
  // (positive) or deleted (negative) at block.
  void FollowInsertOrDelete(int32_t sheetIndex, const TXlsCellRange& block, int64_t rowCount, int64_t colCount);
  // The label ranges follow; the record goes with its last area.
  void LabelRangesFollow(const std::function<bool(TXlsCellRange&)>& follow);
  // The row (rows true) or column breaks of the sheet and of each of its custom views.
  std::vector<TPageBreakList*> BreakLists(bool rows);
  // Unmerges with f in every merged-cell entry from the last to the first, dropping emptied ones.
  template <class F>
  void UnMergeWith(F&& unmerge);

};

} // namespace sarvex
