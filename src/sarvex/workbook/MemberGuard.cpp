#include "sarvex/workbook/MemberGuard.h"

#include <memory>
#include <string>

#include "runtime/Unicode.h"
#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/BaseRefToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/workbook/DataValidation.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/records/KeptRecordsFollow.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"
#include "sarvex/workbook/XlsxPivot.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {

namespace R = LeftOutReason;
// "This file has a not implemented kind of record: {0}".
constexpr XlsErr ErrNotImplementedRecord{26};

// XLS holds it, but Sarvex converts it in neither direction.
constexpr std::u16string_view NoCellMetadataConverted = u"Sarvex does not convert cell metadata between the formats";
// XLS tables are written to XLSX; the other way is missing.
constexpr std::u16string_view NoTablesToXls = u"Sarvex does not convert XLSX tables to XLS yet";
// XLSX members whose XLS form, if any, Sarvex does not know.
constexpr std::u16string_view NotConverted = u"Sarvex does not convert it to XLS";

constexpr std::u16string_view NoPasswordForm =
    u"XLS holds only its own 16-bit password hash, which cannot be made from another hash: the protection is kept";

std::u16string Number(int64_t value) { return morvaine::runtime::Utf8ToUtf16(std::to_string(value)); }

std::u16string Where(const TWorkbook& workbook, int32_t sheet) {
  if (sheet < 0 || sheet >= workbook.Globals->Get_SheetCount()) return {};
  return workbook.Globals->GetSheetName(sheet);
}

std::u16string Describe(const TWorkbook& workbook, const TMemberUse& use) {
  std::u16string text = use.Member;
  if (use.Sheet >= 0) text += u" on sheet \"" + Where(workbook, use.Sheet) + u"\"";
  return text;
}

} // namespace

int32_t TMemberGuard::ScenarioCount(const TSheet& sheet) {
  if (!sheet.Scenarios) return 0;
  const int32_t scenarios = CountItems(&sheet.Scenarios->ScenarioRecords);
  return scenarios > 0 ? scenarios : (sheet.Scenarios->ScenMan ? 1 : 0);
}

int32_t TMemberGuard::CountItems(const TMiscRecordList* list, std::initializer_list<int32_t> heads) {
  if (!list) return 0;
  int32_t records = 0, items = 0;
  for (int32_t i = 0; i < list->Get_Count(); ++i) {
    const TBaseRecord* record = list->Get_Item(i);
    if (!record) continue;
    ++records;
    for (const int32_t id : heads)
      if (record->Get_GetId() == id) ++items;
  }
  return items > 0 ? items : records;
}

void TMemberGuard::Add(std::vector<TMemberUse>& uses, std::u16string_view member, int32_t sheet, int32_t count,
                       std::u16string_view reason) {
  if (count > 0) uses.push_back(TMemberUse{std::u16string(member), sheet, count, std::u16string(reason)});
}

void TMemberGuard::Refuse(const TWorkbook& workbook, const std::vector<TMemberUse>& uses, std::u16string_view reason) {
  std::u16string list;
  for (const TMemberUse& use : uses) {
    if (!list.empty()) list += u", ";
    list += Describe(workbook, use);
  }
  list += u" (";
  list += reason;
  list += u")";
  XlsMessages::ThrowException(ErrNotImplementedRecord, {list});
}

void TMemberGuard::RefuseAny(const TWorkbook& workbook, const std::vector<TMemberUse>& uses,
                             std::u16string_view reason) {
  if (!uses.empty()) Refuse(workbook, uses, reason);
}

void TMemberGuard::ReportLeftOut(const TWorkbook& workbook, const std::vector<TMemberUse>& uses,
                                 std::u16string_view format) {
  if (uses.empty() || !TSarvexTrace::Get_HasListeners()) return;
  TExcelFile* file = workbook.Globals->Workbook;
  const std::u16string fileName = file ? file->Get_ActiveFileName() : std::u16string();
  for (const TMemberUse& use : uses) {
    const std::u16string reason = use.Reason.empty() ? std::u16string(format) + u" has no place for it" : use.Reason;
    for (int32_t i = 0; i < use.Count; ++i)
      TSarvexTrace::Write(
          std::make_unique<TSaveMemberLeftOutError>(fileName, use.Member, Where(workbook, use.Sheet), reason));
  }
}

void TMemberGuard::AddNotRead(std::vector<TMemberUse>& uses, const TSheet& sheet, int32_t sheetIndex) {
  for (const TSheet::TUnreadFeature& f : sheet.UnreadFeatures) Add(uses, f.Name, sheetIndex, f.Count);
}

std::vector<TMemberUse> TMemberGuard::NotRead(const TWorkbook& workbook) {
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < workbook.Sheets->Get_Count(); ++i) AddNotRead(uses, *workbook.Sheets->Get_Item(i), i);
  return uses;
}

void TMemberGuard::RefuseNotRead(const TWorkbook& workbook) {
  RefuseAny(workbook, NotRead(workbook), u"not read from the XLSX file yet");
}

std::vector<TMemberUse> TMemberGuard::NotFollowingRanges(const TWorkbook& workbook, int32_t sheetIndex) {
  std::vector<TMemberUse> uses;
  const TSheet& sheet = *workbook.Sheets->Get_Item(sheetIndex);
  const int32_t s = sheetIndex;
  AddNotRead(uses, sheet, s);
  // Drawing objects and the notes of their comments follow range edits; notes without a drawing
  // have no comments to follow them.
  if (sheet.Drawing) Add(uses, sheet.Drawing->NotFollowingRanges(), s, sheet.Drawing->NotFollowingRanges().empty() ? 0 : 1);
  Add(uses, u"notes", s, sheet.Drawing ? 0 : (sheet.Notes ? sheet.Notes->NoteCount() : 0));
  // The further XML of XLSX cells goes with its cells, as their metadata indexes do.
  // Custom views, scenarios, label ranges, XLS tables and pivot tables, the source ranges of
  // pivot caches and data consolidation, the ranges of web publishing items follow (tables and
  // pivot tables refuse the edits they cannot take); query tables fill a defined name, which
  // follows. A scenario, label-range or web-publishing record that cannot be read does not
  // follow. Records of unknown meaning hold no cell position to follow: they stay as read and
  // block nothing.
  if (sheet.Scenarios) Add(uses, u"scenarios that cannot be read", s, ScenariosNotRead(*sheet.Scenarios));
  if (const auto* labels = dynamic_cast<const TxBaseRecord*>(sheet.LRng.get());
      sheet.LRng && (!labels || labels->Continue || !LabelRangesReadable(labels->Data)))
    Add(uses, u"label ranges that cannot be read", s, 1);
  Add(uses, u"web publishing items that cannot be read", s, WebPublishItemsNotRead(sheet.WebPublish.get()));
  return uses;
}

std::vector<TMemberUse> TMemberGuard::NotCopied(const TWorkbook& workbook, int32_t sheetIndex, bool settingsCopied,
                                                bool tablesCarried) {
  std::vector<TMemberUse> uses;
  const TSheet& sheet = *workbook.Sheets->Get_Item(sheetIndex);
  const int32_t s = sheetIndex;
  AddNotRead(uses, sheet, s);
  // Objects and notes are copied, but for objects that no copy can carry yet.
  const std::u16string notCopied = sheet.Drawing ? sheet.Drawing->NotCopied() : std::u16string();
  Add(uses, notCopied, s, notCopied.empty() ? 0 : 1);
  if (!tablesCarried) Add(uses, u"tables", s, sheet.TableCount());
  if (settingsCopied) {
    if (sheet.PivotViews) Add(uses, u"pivot tables", s, CountItems(&sheet.PivotViews->PivotRecords, {0x00B0}));
    if (sheet.CustomViews) Add(uses, u"custom views", s, static_cast<int32_t>(sheet.CustomViews->Views.size()));
    Add(uses, u"revision log entries", s, CountItems(sheet.RRSortRecords.get()));
    if (sheet.XlsxParts) sheet.XlsxParts->AddNotCopied(uses, s);
  }
  return uses;
}

std::vector<TMemberUse> TMemberGuard::NotFollowingSheetEdits(const TWorkbook& workbook, int32_t sheetIndex) {
  std::vector<TMemberUse> uses;
  const TSheet& sheet = *workbook.Sheets->Get_Item(sheetIndex);
  if (sheet.XlsxParts) sheet.XlsxParts->AddNotCopied(uses, sheetIndex);
  return uses;
}

namespace {
// `"C70000:D70001"`: a 0-based rectangle as the name of a left-out entry.
std::u16string QuotedRange(const TXlsCellRange& r) {
  std::u16string text = TCellAddress(r.Top + 1, r.Left + 1).Get_CellRef();
  if (r.Bottom != r.Top || r.Right != r.Left) text += u":" + TCellAddress(r.Bottom + 1, r.Right + 1).Get_CellRef();
  return u"\"" + text + u"\"";
}

constexpr std::u16string_view LeftOutPastXlsGrid = u"it starts past row 65,536 or column 256 of an XLS sheet";
constexpr std::u16string_view CutAtXlsGridEdge = u"its part past row 65,536 or column 256 of an XLS sheet is cut off";

// Merged cells, hyperlinks, validations and conditional formats past the last row or column of
// an XLS sheet: those that start outside are left out and those that end outside are cut at the
// edge, one report each, as the cells outside are left out.
void AddPastXlsGrid(std::vector<TMemberUse>& uses, const TSheet& sheet, int32_t sheetIndex) {
  constexpr std::u16string_view startsPast = LeftOutPastXlsGrid;
  constexpr std::u16string_view cut = CutAtXlsGridEdge;
  for (const TXlsCellRange& area : sheet.MergedAreas()) {
    TXlsCellRange inGrid;
    const Biff8Utils::TXlsFit fit = Biff8Utils::FitInXlsGrid(area, inGrid);
    if (fit == Biff8Utils::TXlsFit::Whole) continue;
    std::u16string_view why = fit == Biff8Utils::TXlsFit::StartsPast ? startsPast : cut;
    if (!TMergedCells::FitInXls(area, inGrid) && fit == Biff8Utils::TXlsFit::Cut)
      why = u"only one of its cells lies inside the 65,536 rows and 256 columns of an XLS sheet";
    TMemberGuard::Add(uses, u"merged cells " + QuotedRange(area), sheetIndex, 1, why);
  }
  const THLinkList* links = sheet.Hyperlinks.get();
  for (int32_t k = 0; links && k < links->Get_Count(); ++k) {
    TXlsCellRange inGrid;
    const TXlsCellRange range = links->Get_Item(k)->GetCellRange();
    const Biff8Utils::TXlsFit fit = Biff8Utils::FitInXlsGrid(range, inGrid);
    if (fit != Biff8Utils::TXlsFit::Whole)
      TMemberGuard::Add(uses, u"hyperlink " + QuotedRange(range), sheetIndex, 1,
                        fit == Biff8Utils::TXlsFit::StartsPast ? startsPast : cut);
  }
  std::vector<TXlsCellRange> parts;
  const TDataValidationList* rules = sheet.DataValidations.get();
  for (int32_t k = 0; rules && k < rules->Get_Count(); ++k) {
    const TDataValidation& rule = *rules->Get_Item(k);
    if (!rule.IsEmpty() && !rule.NotInXls())
      TMemberGuard::AddAreaPastXlsGrid(uses, u"data validation", rule.Ranges(), rule.XlsRanges(parts), sheetIndex);
  }
  TMemberGuard::AddConditionalFormatsPastXlsGrid(uses, sheet, sheetIndex);
}
} // namespace

void TMemberGuard::AddAreaPastXlsGrid(std::vector<TMemberUse>& uses, std::u16string_view member,
                                      const std::vector<TXlsCellRange>& area, Biff8Utils::TXlsFit fit,
                                      int32_t sheetIndex) {
  if (fit == Biff8Utils::TXlsFit::Whole) return;
  std::u16string name;
  for (const TXlsCellRange& r : area) {
    const std::u16string quoted = QuotedRange(r);
    name += (name.empty() ? u"" : u" ") + quoted.substr(1, quoted.size() - 2);
  }
  const std::u16string_view why =
      fit == Biff8Utils::TXlsFit::Cut          ? CutAtXlsGridEdge
      : fit == Biff8Utils::TXlsFit::StartsPast ? LeftOutPastXlsGrid
                                               : u"the cell its formulas count from lies past row 65,536 or column 256 "
                                                 u"of an XLS sheet";
  Add(uses, std::u16string(member) + u" \"" + name + u"\"", sheetIndex, 1, why);
}

std::vector<TMemberUse> TMemberGuard::NotInXls(const TWorkbook& workbook) {
  std::vector<TMemberUse> uses;
  const TWorkbookGlobals& g = *workbook.Globals;
  // Slicers, timelines, ribbon customisation, custom XML parts and web add-ins exist in XLSX
  // files only: for them XLS has no place.
  if (g.XlsxTableStyles) Add(uses, u"XLSX table styles", -1, g.XlsxTableStyles->Get_Count(), R::TableStylesNotConverted);
  Add(uses, u"slicer caches", -1, static_cast<int32_t>(g.SlicerCaches.size() + g.SlicerCacheExtensions.size()));
  Add(uses, u"timeline caches", -1, static_cast<int32_t>(g.TimelineCaches.size()));
  if (g.StylesExtensions) Add(uses, u"style extensions", -1, g.StylesExtensions->Count(), R::KeptUnread);
  if (g.RecentColors) Add(uses, u"recent colours", -1, g.RecentColors->Count(), NotConverted);
  if (!g.UserCustomization.empty()) Add(uses, u"ribbon customisation", -1, 1);
  Add(uses, u"custom XML parts", -1, g.CustomXMLData->Get_Count());
  Add(uses, u"custom data stores", -1, g.CustomData->Get_Count(), NotConverted);
  Add(uses, u"web add-in task panes", -1, static_cast<int32_t>(g.WebAddinTaskPanes.size()));
  Add(uses, u"package parts Sarvex does not read", -1,
      static_cast<int32_t>(g.UnknownParts.size() + g.UnknownWorkbookParts.size()), R::KeptUnread);
  if (g.WorkbookExtensions) Add(uses, u"workbook extensions", -1, g.WorkbookExtensions->Count(), R::KeptUnread);
  if (g.ChartFactory) g.ChartFactory->AddChartsNotInXls(workbook, uses);
  // The connections part, pivot caches and tables of an XLSX source are not converted: the cells
  // they filled are written.
  for (const std::u16string& name : TXlsxKeptSheetParts::AttributeValues(g.XlsxConnections, u"connection", u"name"))
    Add(uses, name.empty() ? u"data connection" : u"data connection \"" + name + u"\"", -1, 1,
        R::ConnectionsNotConverted);
  if (g.XlsxPivotCaches)
    for (const auto& cache : *g.XlsxPivotCaches)
      Add(uses, u"pivot cache " + Number(cache->CacheId), -1, 1, R::PivotCachesNotConverted);
  // A BIFF8 stream holds the 16-bit legacy password hash only, which cannot be made from a hash of
  // another kind: without the legacy hash beside it, the protection is written without password.
  const auto hashOnly = [](const TXlsxPasswordHash& hash, const TPasswordHashRecord* legacy) {
    return !hash.IsEmpty() && !(legacy && legacy->Get_HasValue()) ? 1 : 0;
  };
  if (const TWorkbookProtection* protection = g.WorkbookProtection.get()) {
    Add(uses, u"workbook password", -1, hashOnly(protection->WorkbookHash, protection->Password.get()), NoPasswordForm);
    Add(uses, u"revisions password", -1, hashOnly(protection->RevisionsHash, protection->Prot4RevPass.get()),
        NoPasswordForm);
  }
  for (int32_t i = 0; i < workbook.Sheets->Get_Count(); ++i) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(i);
    if (sheet.Protection)
      Add(uses, u"sheet password", i, hashOnly(sheet.Protection->Hash, sheet.Protection->Password.get()), NoPasswordForm);
    if (sheet.SheetExtensions) Add(uses, u"sheet extensions", i, sheet.SheetExtensions->Count(), R::KeptUnread);
    Add(uses, u"chart", i, sheet.ChartsNotRead, OldChartsNotRead);
    if (sheet.XlsxParts) {
      Add(uses, u"slicers", i, sheet.XlsxParts->SlicerCount());
      Add(uses, u"timelines", i, sheet.XlsxParts->Timelines.Get_Count());
      sheet.XlsxParts->AddNotInXls(uses, i);
    }
    if (sheet.XlsxPivotTables)
      for (const auto& table : *sheet.XlsxPivotTables)
        Add(uses, table->Name().empty() ? u"pivot table" : u"pivot table \"" + table->Name() + u"\"", i, 1,
            R::PivotTablesNotConverted);
    if (const TWindow* window = sheet.Window.get())
      Add(uses, u"sheet view extensions", i,
          (window->FutureStorage ? window->FutureStorage->Count() : 0) +
              (window->ViewsFutureStorage ? window->ViewsFutureStorage->Count() : 0),
          R::KeptUnread);
    if (sheet.DataValidations) {
      Add(uses, u"data validations with texts over 255 characters", i, sheet.DataValidations->CountLongTexts());
    }
    if (sheet.Get_SheetType() != TSheetType::Chart) AddPastXlsGrid(uses, sheet, i);
    // Tables (list objects) are left out; their cells and formulas are written.
    for (int32_t k = 0; k < sheet.TableCount(); ++k) {
      const TXlsxTable& table = sheet.Tables->Item(k);
      Add(uses, u"table \"" + table.DisplayName + u"\"", i, 1, NoTablesToXls);
      if (table.QueryTable)
        Add(uses, u"query table of table \"" + table.DisplayName + u"\"", i, 1, R::QueryTablesNotConverted);
    }
    if (sheet.FutureStorage) Add(uses, u"unrecognised sheet XML", i, sheet.FutureStorage->Count(), R::KeptUnread);
    if (sheet.CellMetadata) Add(uses, u"cell metadata", i, sheet.CellMetadata->Count(), NoCellMetadataConverted);
    if (sheet.XlsxParts) Add(uses, u"cell extensions", i, sheet.XlsxParts->CellXml.Count(), R::KeptUnread);
    // A chart sheet is written as its chart's records: what else a file put in it has no place.
    if (sheet.Get_SheetType() == TSheetType::Chart) {
      int32_t cells = 0;
      if (sheet.Cells)
        for (const auto& row : sheet.Cells->Rows()) cells += row.second ? row.second->Count() : 0;
      Add(uses, u"cells of a chart sheet", i, cells);
      Add(uses, u"notes of a chart sheet", i, sheet.Notes ? sheet.Notes->NoteCount() : 0);
      Add(uses, u"merged cells of a chart sheet", i, sheet.MergedCells ? sheet.MergedCells->Get_Count() : 0);
      Add(uses, u"hyperlinks of a chart sheet", i, sheet.Hyperlinks ? sheet.Hyperlinks->Get_Count() : 0);
      Add(uses, u"data validations of a chart sheet", i, sheet.DataValidations ? sheet.DataValidations->Get_Count() : 0);
      Add(uses, u"conditional formats of a chart sheet", i, sheet.ConditionalFormatCount());
    }
  }
  return uses;
}

} // namespace sarvex
