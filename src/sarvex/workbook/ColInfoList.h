#pragma once
// Everything a sheet keeps per column rather than per cell: width, format, hidden and outline
// state (as COLINFO runs), the default column width, and the autofit and keep-together marks.
#include <cstdint>
#include <vector>

#include "sarvex/core/SheetView.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/ColInfoRecord.h"
#include "sarvex/workbook/RleList.h"

namespace sarvex {

class TWorkbookGlobals;
class TGutsRecord;
class TSheetInfo;
class TExcelFile;
struct TSaveData;

class TColInfoList : public TSarvexObject {
public:
  TColInfoList(TWorkbookGlobals* globals, bool isWorksheet);

  TColInfo* ColumnAtCol(int32_t col) const { return static_cast<TColInfo*>(FColumns.AtCol(col)); }
  TColInfo* ColumnAtPos(int32_t index) const { return static_cast<TColInfo*>(FColumns.AtPos(index)); }
  int32_t Get_Count() const { return FColumns.Count(); }
  bool HasCol(int32_t col) const { return ColumnAtCol(col) != nullptr; }
  int32_t Get_LastCol() const { return Get_Count() == 0 ? 0 : ColumnAtPos(Get_Count() - 1)->LastCol; }
  int32_t GetXF(int32_t col) const;
  // Leaves xf unchanged when no run covers the column.
  void GetXF(int32_t col, int32_t& xf) const;
  int32_t GetColOptions(int32_t col) const;
  void AddCol(std::unique_ptr<TColInfo> run) { FColumns.Add(std::move(run)); }
  // Records with impossible columns are dropped; a run to the last BIFF8 column reaches the
  // end of the sheet.
  void AddBiff8Record(const TColInfoRecord& record);

  void SetColWidth(int32_t first, int32_t last, int32_t width);
  void SetColHidden(int32_t first, int32_t last, bool hidden);
  void SetColOptions(int32_t first, int32_t last, int32_t options);
  void SetColFormat(int32_t first, int32_t last, int32_t xf);
  void SetColOutlineLevel(int32_t first, int32_t last, int32_t level);

  // In 1/256 of a character.
  int32_t Get_DefColWidth() const;
  void Set_DefColWidth(int32_t width);
  bool UsesStdWidth256() const;

  void MarkColForAutofit(int32_t col, bool autofit, double adjustment, int32_t adjustmentFixed, int32_t minWidth,
                         int32_t maxWidth, bool merged);
  bool IsColMarkedForAutofit(int32_t col) const;
  bool ColNeedsAutofit(int32_t col) const;
  bool MarkedOrMerged(int32_t col) const;
  void GetAutofitInfo(int32_t col, double& adjustment, int32_t& adjustmentFixed, int32_t& minWidth,
                      int32_t& maxWidth) const;
  void KeepColsTogether(int32_t first, int32_t last, int32_t level, bool replace);
  int32_t GetKeepColsTogether(int32_t col) const;
  bool HasKeepColsTogether() const;

  // Inserts (count > 0) or deletes columns of the sheet being changed; inserting past the last
  // column raises "too many columns" before anything changes.
  void ArrangeInsertCols(const TXlsCellRange& range, int32_t count, const TSheetInfo& sheetInfo);
  void ArrangeMoveCols(const TXlsCellRange& range, int32_t newFirstCol, const TSheetInfo& sheetInfo);
  void CopyCols(const TXlsCellRange& range, int32_t destCol, int32_t count, const TSheetInfo& sheetInfo);
  void DeleteColumns(int32_t col, int32_t count);
  void InsertColumns(int32_t col, int32_t count);
  void MoveColumns(int32_t source, int32_t destination);
  void CopyColumns(int32_t source, int32_t destination);
  // Copies the width, options and format of count columns of a sheet (1-based) of the source
  // workbook to this list from destCol on (0-based columns). Formats of another workbook are
  // added to the destination; columns without information in the source lose theirs here.
  void CopyColBlock(TExcelFile& sourceWorkbook, TExcelFile& destWorkbook, int32_t sourceSheet, int32_t firstSourceCol,
                    int32_t destCol, int32_t count);
  // The same from blocks of the source columns taken before (GetColumnBlocks of them), for copies
  // that overwrite their own source.
  void CopyColBlock(const std::vector<TColumnBlock>& blocks, TExcelFile& sourceWorkbook, TExcelFile& destWorkbook,
                    int32_t firstSourceCol, int32_t destCol, int32_t count);

  std::vector<TColumnBlock> GetColumnBlocks(int32_t firstCol, int32_t lastCol) const;
  int32_t Get_ColCount() const;
  int32_t CalcLastXF() const;
  int32_t MinFormattedCol() const;
  int32_t MaxFormattedCol() const;
  // Sets the column level of the GUTS record to the highest outline level of any run.
  void CalcGuts(TGutsRecord& guts) const;

  void Clear();
  void CopyFrom(const TColInfoList& source);

  // DEFCOLWIDTH and one COLINFO per run inside the columns (0..256 for a null range).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;
  int64_t TotalSizeNoStdWidth(const TXlsCellRange* range) const;
  void SaveDefColWidth(IDataStream& dataStream) const { TDefColWidthRecord::SaveRecord(dataStream, DefColWidth); }
  void SaveStandardWidth(IDataStream& dataStream) const;
  // DEFCOLWIDTH, then COLINFO records covering columns 0..255 exactly: the runs (clipped at 255)
  // and default records for the gaps.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  int32_t StandardWidthSize() const { return IsWorksheet && StandardWidth >= 0 ? 6 : 0; }

  TWorkbookGlobals* Globals;
  // In characters; 8 when new, -1 after Clear.
  int32_t DefColWidth = 8;
  // In 1/256 of a character; -1 when there is none.
  int32_t StandardWidth = -1;
  bool IsWorksheet;
  bool FixedWidth = false;

private:
  // Runs written to XLS for the columns first..last, as (first, last, run).
  template <class F>
  void ForSavedRuns(const TXlsCellRange* range, F&& each) const;
  static int32_t MaxCol();

  TRleList FColumns;
  TRleList FAutofit;
  TRleList FKeepTogether;
};

} // namespace sarvex
