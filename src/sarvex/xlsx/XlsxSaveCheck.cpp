// What an XLSX save does with each member of the model, decided before the first byte: members
// this writer cannot write yet refuse the save, naming each; members for which the package has no
// place are left out, one trace report per item. Everything else is written by the part writers.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include <algorithm>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxWriterFactory.h"
#include "sarvex/workbook/NoteList.h"

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/workbook/FeatureTables.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetBackground.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex {

namespace {

namespace R = LeftOutReason;
int32_t HyperlinkFrames(const TSheet& sheet) {
  int32_t count = 0;
  if (sheet.Hyperlinks)
    for (int32_t i = 0; i < sheet.Hyperlinks->Get_Count(); ++i)
      if (!sheet.Hyperlinks->Get_Item(i)->TargetFrame.empty()) ++count;
  return count;
}


using G = TMemberGuard;

// Records of a workbook's table-style list that define a table style of its own.
constexpr int32_t TableStyleId = 0x088F;
// Records of the function-group list that name a group (the group count belongs to the format).
constexpr int32_t FnGroupNameId = 0x009A;
constexpr int32_t FnGroup12Id = 0x0898;
// The object type of a chart object.
constexpr int32_t ChartObjectType = 5;
// XLSX holds charts as chart parts, which Sarvex does not build from XLS chart records.
constexpr std::u16string_view NoXlsxChartForm = u"Sarvex does not convert charts between the formats";
// Members XLSX holds too, which Sarvex converts in neither direction.
constexpr std::u16string_view NoCubeMetadataConverted = u"Sarvex does not convert cube metadata between the formats";
constexpr std::u16string_view NoRtdConverted = u"Sarvex does not convert real-time data links between the formats";
constexpr std::u16string_view NoRevisionsConverted = u"Sarvex does not convert revision logs between the formats";
// Members XLSX has an element for, which this writer does not write yet.
constexpr std::u16string_view NotWrittenYet = u"Sarvex does not write it to XLSX yet";
// Members whose XLSX form, if any, Sarvex does not know.
constexpr std::u16string_view NotConverted = u"Sarvex does not convert it to XLSX";
constexpr std::u16string_view NoMacros = u"a .xlsx file holds no macros; .xlsm does";
constexpr std::u16string_view NoMacroStorage = u"the XLS source has a macro project record but no macro storage";
constexpr std::u16string_view DamagedMacroStorage = u"the macro storage of the XLS source is damaged";

int32_t CountIds(const TMiscRecordList* list, std::initializer_list<int32_t> ids) {
  int32_t n = 0;
  for (int32_t i = 0; list && i < list->Get_Count(); ++i) {
    const TBaseRecord* r = list->Get_Item(i);
    for (const int32_t id : ids)
      if (r && r->Get_GetId() == id) ++n;
  }
  return n;
}

int32_t CountIds(const TTableStyleRecordList* list, int32_t id) {
  int32_t n = 0;
  for (int32_t i = 0; list && i < list->Get_Count(); ++i)
    if (list->Get_Item(i) && list->Get_Item(i)->Get_GetId() == id) ++n;
  return n;
}

// Entries of the user-defined property section of an XLS source that the workbook holds neither as
// custom properties nor as the hyperlink base (the hyperlink list, other blobs, vectors): each is
// left out, named, as custom.xml and app.xml have forms this writer does not convert them to. A
// section Sarvex cannot read is left out whole.
void AddOleCustomPropertiesNotRead(TExcelFile& xls, std::vector<TMemberUse>& leftOut) {
  const auto* file = dynamic_cast<const TXlsFile*>(&xls);
  if (!file) return;
  try {
    const TOleUserDefined read = file->ReadOleUserDefined();
    for (const std::u16string& name : read.NotRead)
      G::Add(leftOut, u"custom document property \"" + name + u"\" of the XLS source", -1, 1,
             u"Sarvex does not convert it between the formats yet");
  } catch (const std::exception&) {
    G::Add(leftOut, u"custom document properties of the XLS source", -1, 1, u"Sarvex can't read them");
  }
}

// Security descriptors of protected ranges in their binary XLS form, which the package's text
// form is not.
int32_t BinaryDescriptors(const TSheet& sheet) {
  const TProtectedRangeList& list = *sheet.Protection->ProtectedRanges;
  int32_t n = 0;
  for (int32_t i = 0; i < list.Get_Count(); ++i)
    if (!list.Get_Item(i).Get_SecurityDescriptorXLS().empty()) ++n;
  return n;
}

bool HasCells(const TSheet& sheet) {
  if (!sheet.Cells) return false;
  for (const auto& row : sheet.Cells->Rows())
    if (row.second && row.second->Count() > 0) return true;
  return false;
}

// Sorts what the model holds besides what the part writers write: refused, or left out.
void Classify(TExcelFile& xls, const TWorkbook& workbook, bool macros, std::vector<TMemberUse>& refused,
              std::vector<TMemberUse>& leftOut) {
  const TWorkbookGlobals& g = *workbook.Globals;

  // ---- the workbook
  // A picture store no sheet's drawing refers to has no place in the package.
  bool sheetDrawings = false, sheetHeaderImages = false;
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet& sheet = *workbook.Sheets->Get_Item(s);
    sheetDrawings = sheetDrawings || (sheet.Drawing && !sheet.Drawing->IsEmpty());
    sheetHeaderImages = sheetHeaderImages || (sheet.HeaderImage && !sheet.HeaderImage->IsEmpty());
  }
  G::Add(leftOut, u"pictures no sheet shows", -1,
         !sheetDrawings && g.DrawingGroup && !g.DrawingGroup->IsEmpty() ? g.DrawingGroup->PictureCount() : 0);
  // Pictures of a header group no sheet shows have no place in the package.
  G::Add(leftOut, u"header and footer pictures", -1,
         !sheetHeaderImages && g.HeaderImageGroup && !g.HeaderImageGroup->IsEmpty() ? 1 : 0);
  // A macro project (an XLSM source's, or the macro storage of an XLS source) is written to
  // macro-enabled packages only. An XLS project record without its storage has nothing to write.
  if (!macros && (g.Get_HasMacro() || xls.HasMacroXlsm())) G::Add(leftOut, u"macros", -1, 1, NoMacros);
  if (macros && g.Get_HasMacro() && !xls.HasMacroXlsm()) {
    try {
      if (xls.GetMacroData().empty()) G::Add(leftOut, u"macros", -1, 1, NoMacroStorage);
    } catch (const ESarvexException&) {
      G::Add(leftOut, u"macros", -1, 1, DamagedMacroStorage);
    }
  }

  G::Add(leftOut, u"deleted natural-language labels", -1, G::CountItems(g.LelRecords.get()));
  // Natural-language labels and the routing slip have no XLSX form; XLSX has elements for function
  // groups, custom workbook views (customWorkbookViews with each sheet's customSheetViews), web
  // publishing, the embedded size and the web options, which this writer does not write yet.
  G::Add(leftOut, u"function group names", -1, CountIds(g.FnGroupNames.get(), {FnGroupNameId, FnGroup12Id}),
         NotWrittenYet);
  G::Add(leftOut, u"pivot caches", -1, G::CountItems(g.PivotCacheRecords.get(), {0x00D5}), R::PivotCachesNotConverted);
  G::Add(leftOut, u"routing slip", -1, G::CountItems(g.RoutingRecords.get()) > 0 ? 1 : 0);
  G::Add(leftOut, u"custom workbook views", -1, G::CountItems(g.UserViews.get()), NotWrittenYet);
  G::Add(leftOut, u"cube metadata", -1, G::CountItems(g.MetaData.get()), NoCubeMetadataConverted);
  G::Add(leftOut, u"real-time data links", -1, G::CountItems(g.RealTimeData.get()), NoRtdConverted);
  G::Add(leftOut, u"web publishing items", -1, G::CountItems(g.WebPublish.get()), NotWrittenYet);
  G::Add(leftOut, u"shared features", -1, G::CountItems(g.FeatureHeaders.get()), NotWrittenYet);
  G::Add(leftOut, u"data connections", -1, G::CountItems(g.DataConnections.get()), R::ConnectionsNotConverted);
  G::Add(leftOut, u"custom table styles", -1, CountIds(g.TableStyles.get(), TableStyleId), R::TableStylesNotConverted);
  G::Add(leftOut, u"unrecognised records", -1, G::CountItems(g.UnknownRecords.get()), R::KeptUnread);
  G::Add(leftOut, u"embedded workbook size", -1, g.OleSize ? 1 : 0, NotWrittenYet);
  G::Add(leftOut, u"web options", -1, g.WOpt ? 1 : 0, NotWrittenYet);
  G::Add(leftOut, u"chart colour palette", -1, g.ClrtClient ? 1 : 0, NotConverted);
  // The write reservation is written with the file-sharing settings, not alone.
  AddOleCustomPropertiesNotRead(xls, leftOut);
  G::Add(leftOut, u"write reservation", -1,
         g.FileEncryption && g.FileEncryption->WriteProt() && !g.FileEncryption->FileSharing() ? 1 : 0,
         u"Sarvex writes it to XLSX only with the file-sharing settings");

  // ---- each sheet
  // The drawing writer names the kinds of objects it cannot write yet.
  const auto* file = dynamic_cast<const TXlsFile*>(&xls);
  const IXlsxWriterFactory* drawingWriter = file ? file->XlsxWriter : nullptr;
  if (drawingWriter) drawingWriter->AddDrawingsNotWritten(workbook, xls.Get_StrictOpenXml(), refused, leftOut);
  const TSheetList& sheets = *workbook.Sheets;
  for (int32_t s = 0; s < sheets.Get_Count(); ++s) {
    const TSheet& sheet = *sheets.Get_Item(s);
    const TSheetType type = sheet.Get_SheetType();
    // Kept as read (a chart sheet among them): XLSX has a form for such sheets, which this writer
    // does not build yet.
    if (type == TSheetType::Other) {
      G::Add(refused, u"sheets of a kind Sarvex does not read", s, 1);
      continue;
    }
    // Charts read from XLSX are written with the chart part they keep. Charts known only as XLS
    // chart records are not converted: each is left out, named; a chart sheet stays a sheet
    // without its chart.
    if (sheet.Chart && !sheet.Chart->IsEmpty()) G::Add(leftOut, u"chart", s, 1, NoXlsxChartForm);
    G::Add(leftOut, u"chart", s, sheet.ChartsNotRead, OldChartsNotRead);
    if (ISheetObjects* objects = sheet.Drawing ? sheet.Drawing->Objects() : nullptr)
      for (int32_t i = 0; i < objects->ObjectCount(); ++i)
        if (objects->GetObjectType(i, u"") == ChartObjectType && !(drawingWriter && drawingWriter->WritesChart(sheet, i)))
          G::Add(leftOut, objects->ObjectName(i).empty() ? u"chart" : u"chart \"" + objects->ObjectName(i) + u"\"", s, 1,
                 NoXlsxChartForm);
    // A sheet's hyperlink has no target frame in XLSX.
    G::Add(leftOut, u"hyperlink target frames", s, HyperlinkFrames(sheet));
    // A chart sheet part has no print options: it is not centred on the page there.
    G::Add(leftOut, u"print centring of a chart sheet", s,
           type == TSheetType::Chart && sheet.PageSetup && (sheet.PageSetup->HCenter || sheet.PageSetup->VCenter) ? 1 : 0);
    if (sheet.SortAndFilter) {
      // Criteria the package form has no place for (boolean or error values, the newer records).
      G::Add(refused, u"auto-filter criteria", s, sheet.SortAndFilter->AutoFilter->RecordCriteriaNotInXlsx());
      // A filter whose range name is gone cannot be written.
      G::Add(refused, u"auto-filter without its range", s,
             sheet.HasAutoFilter() && sheet.GetAutoFilterRange(s).IsNull() ? 1 : 0);
    }
    if (sheet.Protection) G::Add(refused, u"protected-range security descriptors", s, BinaryDescriptors(sheet));
    // Comment boxes go with the notes into the legacy drawing. Without the drawing writer's
    // library no other drawing object can be written.
    const int32_t noteCount = sheet.Notes ? sheet.Notes->NoteCount() : 0;
    const bool onlyNotes = sheet.Drawing && sheet.Drawing->Objects() && sheet.Drawing->Objects()->ObjectCount() <= noteCount;
    if (!drawingWriter)
      G::Add(refused, u"drawing objects", s,
             sheet.Drawing && !sheet.Drawing->IsEmpty() && !sheet.Drawing->HoldsOnlyAutoFilterButtons() && !onlyNotes ? 1
                                                                                                                     : 0);
    // A strict package has no VML part for them.
    G::Add(refused, u"header and footer pictures in strict files", s,
           xls.Get_StrictOpenXml() && sheet.HeaderImage && !sheet.HeaderImage->IsEmpty() ? 1 : 0);
    // Tables kept as BIFF8 records are written as table parts; records that describe no table
    // and the formats of table areas, kept as BIFF8 differential formats, are left out: a table
    // part has places for them that this writer does not fill yet.
    if (sheet.Features11 && type == TSheetType::Worksheet) {
      const TFeatureTables tables = TablesFromFeatureRecords(*sheet.Features11);
      G::Add(leftOut, u"unreadable table records", s, tables.Unreadable, R::KeptUnread);
      G::Add(leftOut, u"table area formats", s, tables.AreaFormats, NotWrittenYet);
      G::Add(leftOut, u"table filter criteria", s, tables.FilterCriteria, NotWrittenYet);
      G::Add(leftOut, u"table sort settings", s, tables.SortSettings, NotWrittenYet);
    }

    if (type == TSheetType::Chart || type == TSheetType::Dialog) G::Add(leftOut, u"cells", s, HasCells(sheet) ? 1 : 0);
    if (sheet.SheetGlobals) G::Add(leftOut, u"LINE.PRINT settings", s, sheet.SheetGlobals->Lpr ? 1 : 0);
    G::Add(leftOut, u"long name values", s, G::CountItems(sheet.BigNames.get()), NotConverted);
    // XLSX has elements for scenarios, sort settings (sortState), data consolidation, custom
    // views (customSheetViews), web publishing and sheet features (ignored errors, smart tags),
    // which this writer does not write yet. The drop-down list and label ranges have no form there.
    G::Add(leftOut, u"scenarios", s, G::ScenarioCount(sheet), NotWrittenYet);
    if (sheet.SortAndFilter) {
      G::Add(leftOut, u"sort settings", s, (sheet.SortAndFilter->Sort || sheet.SortAndFilter->SortData) ? 1 : 0,
             NotWrittenYet);
      G::Add(leftOut, u"auto-filter sort settings", s, sheet.SortAndFilter->AutoFilter->SortDataList.Get_Count(),
             NotWrittenYet);
      G::Add(leftOut, u"auto-filter drop-down list", s, sheet.SortAndFilter->DropDownObjIds ? 1 : 0);
    }
    G::Add(leftOut, u"data consolidation", s, sheet.Connections && sheet.Connections->DCon ? 1 : 0, NotWrittenYet);
    if (sheet.CustomViews)
      G::Add(leftOut, u"custom views", s, static_cast<int32_t>(sheet.CustomViews->Views.size()), NotWrittenYet);
    G::Add(leftOut, u"revision log entries", s, G::CountItems(sheet.RRSortRecords.get()), NoRevisionsConverted);
    G::Add(leftOut, u"label ranges", s, sheet.LRng ? 1 : 0);
    if (sheet.QueryTables)
      G::Add(leftOut, u"query tables", s, G::CountItems(&sheet.QueryTables->QueryRecords, {0x01AD}),
             R::QueryTablesNotConverted);
    if (sheet.PivotViews)
      G::Add(leftOut, u"pivot tables", s, G::CountItems(&sheet.PivotViews->PivotRecords, {0x00B0}),
             R::PivotTablesNotConverted);
    G::Add(leftOut, u"web publishing items", s, G::CountItems(sheet.WebPublish.get()), NotWrittenYet);
    G::Add(leftOut, u"sheet features", s, G::CountItems(sheet.Features.get()), NotWrittenYet);
    G::Add(leftOut, u"unrecognised records", s, G::CountItems(sheet.UnknownRecords.get()), R::KeptUnread);
    const TBaseProtectRecord* windows = sheet.Protection ? sheet.Protection->WindowProtect.get() : nullptr;
    G::Add(leftOut, u"sheet window protection", s, windows && windows->Get_Protected() ? 1 : 0);
  }
}

constexpr std::u16string_view NotWrittenReason = u"not written to XLSX yet";

} // namespace

std::vector<TMemberUse> TXlsxRecordWriter::RefuseMembersNotWritten(TExcelFile& xls, const TWorkbook& workbook,
                                                                   bool macros) {
  G::RefuseNotRead(workbook);
  std::vector<TMemberUse> refused, leftOut;
  Classify(xls, workbook, macros, refused, leftOut);
  G::RefuseAny(workbook, refused, NotWrittenReason);
  RefuseUnconvertibleBackgrounds(workbook, true, leftOut);
  return leftOut;
}

void TXlsxRecordWriter::CheckMembersWritten(bool macros) {
  const std::vector<TMemberUse> leftOut =
      MembersLeftOut ? std::move(*MembersLeftOut) : RefuseMembersNotWritten(FXls, FWorkbook, macros);
  MembersLeftOut.reset();
  G::ReportLeftOut(FWorkbook, leftOut, u"XLSX");
}

} // namespace sarvex
