// The sheet parts: one part per sheet with its children in SpreadsheetML order, then the parts
// that hang off the sheet, numbered by one relationship counter in the same order.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include <algorithm>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageBreakList.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/workbook/RleList.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/xlsx/NoteAuthorList.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"

namespace sarvex {

namespace {
// Last column in the 1-based numbering of the XML. WriteCols cuts a run of columns to it, so a
// stored range that goes past the grid still gives a max that fits the format.
constexpr int32_t XlsxMaxColumn = 16384;
constexpr std::u16string_view XlsxSheetWriterExcelMain2006 = u"http://schemas.microsoft.com/office/excel/2006/main";
constexpr std::u16string_view PrinterSettingsContentType =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings";
// The printer-driver settings of a sheet start with two reserved bytes that the part leaves out.
constexpr size_t PrinterSettingsReserved = 2;

// Rows and columns go to the cell writer as the records hold them, with no shift here. Callers in
// this file therefore pass the stored indexes straight in and must not add 1 first.
std::u16string CellRef(int32_t row, int32_t col) {
  std::u16string s;
  TXlsxCellWriter::AppendCellRef(s, row, col);
  return s;
}

std::u16string RangeRef(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  std::u16string s;
  TXlsxCellWriter::AppendRangeRef(s, TXlsCellRange(r1, c1, r2, c2));
  return s;
}
} // namespace

// The part name counter and the feature tables are set up once, before the first sheet, and serve
// the whole loop. The number handed to WriteSheet is the position in the workbook plus one, and a
// sheet that WriteSheet skips still uses up its number: if the second of three sheets is of type
// Other, the parts written are numbered 1 and 3.
void TXlsxRecordWriter::WriteSheets() {
  FPartNames = TPartNameCount::Create();
  PrepareFeatureTables();
  TSheetList& sheets = *FWorkbook.Sheets;
  for (int32_t i = 0; i < sheets.Get_Count(); ++i) WriteSheet(*sheets.Get_Item(i), i + 1);
}

// Writes one sheet in two passes: first the sheet XML, in which elements refer to other parts by
// relationship number, then those parts themselves. The two passes count separately and agree only
// because they test the same conditions in the same order, so a change to one side needs the same
// change on the other.
void TXlsxRecordWriter::WriteSheet(TSheet& sheet, int32_t n) {
  const int32_t type = static_cast<int32_t>(sheet.Get_SheetType());
  if (sheet.Get_SheetType() == TSheetType::Other) return;
  const TSheetRelationship rel = FDataStream.GetSheetRelationship(type, sheet.Get_International());
  // Kept in a member because the later pass hangs the relationships of the sheet, such as the
  // printer settings, from this URI. It must be set before anything of this sheet is written, or
  // they would attach to the previous sheet.
  FSheetUri = rel.PartUri;
  FDataStream.CreatePart(rel.PartUri, rel.ContentType);
  // The relationship from the workbook to the sheet takes the sheet's own number n, not the
  // per-sheet counter, which starts again from 0 for each sheet.
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook, rel.RelType, n);
  // Authors as the notes hold them: the package keeps them whole, empty ones too.
  TNoteAuthorList authors;
  // Collected before the XML is written, since the legacy drawing written inside the sheet and the
  // comments part written after it both work from this one list. A sheet without notes leaves it
  // empty, and then no comments part is made.
  if (sheet.Notes)
    for (const TNoteList::TNoteAt& at : sheet.Notes->All()) authors.AddAuthor(at.Note->Author);
  int32_t relCounter = 0;
  // For this type only the root gets the xm prefix and the Excel 2006 namespace. The main
  // namespace is declared by hand as the default one and r for relationships, so the child
  // elements can be written with the same unprefixed names as in any other sheet.
  if (type == 3) {
    FDataStream.WriteStartDocument(rel.RootElement, u"xm", XlsxSheetWriterExcelMain2006);
    FDataStream.WriteAtt(u"", u"xmlns", u"", FDataStream.Namespaces().MainNamespace);
    FDataStream.WriteAtt(u"xmlns", u"r", u"", FDataStream.Namespaces().RelationshipsNamespace);
  } else {
    FDataStream.WriteStartDocument(rel.RootElement, true);
  }
  WriteActualSheet(sheet, n, relCounter, authors);
  FDataStream.WriteEndDocument();
  // Runs after the sheet document is closed, because it creates further parts through the same
  // FDataStream. It does not receive relCounter but counts again from the hyperlinks.
  WriteRelatedParts(sheet, n, authors);
}

// The calls follow the element sequence that the SpreadsheetML schema fixes, and a consumer may
// reject a part whose elements are out of order, so new elements must go in at their schema
// position. Methods that take relCounter raise it for each part they refer to, which makes their
// order here also the numbering that WriteRelatedParts has to repeat.
void TXlsxRecordWriter::WriteActualSheet(TSheet& sheet, int32_t n, int32_t& relCounter,
                                         const TNoteAuthorList& authors) {
  const int32_t type = static_cast<int32_t>(sheet.Get_SheetType());
  // Types 1 and 2 hold no cells, so everything tied to a grid is skipped for them. Type 1 is the
  // chart sheet, which also goes without sheetFormatPr and printOptions; type 2 keeps those two
  // but has no background picture.
  const bool cells = type != 1 && type != 2;
  WriteSheetPr(sheet, type);
  if (cells) WriteDimension(sheet);
  WriteSheetViews(sheet, type);
  if (type != 1) WriteSheetFormatPr(sheet);
  if (cells) {
    WriteCols(sheet);
    WriteSheetData(sheet);
    WriteSheetCalcPr();
  }
  WriteSheetProtection(sheet);
  if (cells) {
    WriteProtectedRanges(sheet);
    WriteScenarios();
    WriteAutoFilter(sheet, n);
    WriteSortState();
    WriteDataConsolidate();
  }
  WriteCustomSheetViews();
  if (cells) {
    WriteMergeCells(sheet);
    WritePhoneticPr();
    WriteConditionalFormatting(sheet, false);
    // The false selects the validations for the main element. WriteSheet_ExtLst calls the same
    // method with true for those that belong in the extension list.
    WriteDataValidations(sheet, false);
    WriteHyperlinks(sheet, relCounter);
  }
  if (type != 1) WritePrintOptions(sheet);
  WritePageMargins(sheet);
  WritePageSetup(sheet, type == 1, relCounter);
  WriteHeaderFooter(sheet);
  if (cells) {
    WriteRowBreaks(sheet);
    WriteColBreaks(sheet);
    WriteCustomProperties();
    WriteCellWatches();
    WriteIgnoredErrors();
    WriteSmartTags();
  }
  WriteDrawing(sheet, relCounter);
  WriteDrawingHF();
  // Legacy drawings are VML, which the Strict form of the format leaves out. WriteRelatedParts
  // makes the same test, and the two must stay together: if only one side skipped them, the
  // numbers of the parts after them would shift.
  if (!FXls.Get_StrictOpenXml()) {
    WriteLegacyDrawing(sheet, relCounter, authors);
    WriteLegacyDrawingHF(sheet, relCounter);
  }
  if (type != 2) WritePicture(sheet, relCounter);
  WriteOleObjects(sheet, relCounter);
  if (cells) {
    WriteControls(sheet, relCounter);
    WriteWebPublishItems();
    WriteTableParts(sheet, relCounter);
  }
  WriteSheet_ExtLst(sheet, relCounter);
  // Elements of the sheet part the reader kept without knowing them come last.
  FDataStream.WriteFutureStorage(sheet.FutureStorage.get());
}

// The parts a sheet refers to, numbered in the order the sheet XML numbered them. The hyperlinks'
// relationships were made with the XML; printer settings, the drawing part, the legacy drawings and the background
// picture follow, the tables after them, and the comments part, which the XML does not name,
// comes last.
void TXlsxRecordWriter::WriteRelatedParts(TSheet& sheet, int32_t n, const TNoteAuthorList& authors) {
  // Starts at the count of hyperlink relationships, as those numbers were taken while the XML was
  // written. With 3 of them, printer settings get 4 and the drawing 5; without printer settings
  // the drawing gets 4.
  int32_t relCounter = HyperlinkRelationshipCount(sheet);
  WritePrinterSettings(sheet, n, relCounter);
  // The condition is the same as in WriteDrawing, so the drawing takes a number here exactly when
  // the sheet XML has a drawing element that refers to it.
  if (FDrawing && FDrawing->SheetNeedsDrawing(sheet)) FDrawing->WriteSheetDrawing(sheet, ++relCounter, n, FSheetUri);
  if (!FXls.Get_StrictOpenXml()) WriteLegacyDrawingParts(sheet, relCounter, authors);
  WriteBackgroundPart(sheet, relCounter);
  WriteControlParts(relCounter);
  WriteTablePartDefs(sheet, relCounter);
  WriteSlicerAndTimelineParts(sheet, relCounter);
  WriteQueryTableParts(sheet, relCounter);
  WritePivotTableParts(sheet, relCounter);
  if (authors.Get_Count() > 0) WriteCommentPart(sheet, n, authors, relCounter);
}

// Both WritePageSetup, which writes the reference, and WritePrinterSettings, which writes the
// part, ask this method, so they cannot disagree about whether a number is used. Data of two bytes
// or fewer holds nothing beyond the reserved bytes and counts as no settings.
bool TXlsxRecordWriter::HasPrinterSettings(const TSheet& sheet) {
  return sheet.PageSetup && sheet.Get_PrinterDriverSettings().GetData().size() > PrinterSettingsReserved;
}

void TXlsxRecordWriter::WritePrinterSettings(TSheet& sheet, int32_t n, int32_t& relCounter) {
  if (!HasPrinterSettings(sheet)) return;
  ++relCounter;
  // The settings are held in a local so that the reference to their data stays valid until the
  // bytes are written to the stream.
  const TPrinterDriverSettings settings = sheet.Get_PrinterDriverSettings();
  const std::vector<uint8_t>& data = settings.GetData();
  std::u16string part(u"/xl/printerSettings/printerSettings");
  part += Convert::ToString(n);
  part += u".bin";
  TStream& stream = FDataStream.CreateBinPart(part, PrinterSettingsContentType);
  // HasPrinterSettings has made sure that the size is above two, so the unsigned subtraction
  // cannot wrap. Ten bytes of data give a part of eight, starting at the third byte.
  stream.Write(data.data() + PrinterSettingsReserved, static_cast<int32_t>(data.size() - PrinterSettingsReserved));
  FDataStream.CreateRelationshipFromUri(FSheetUri, FDataStream.Namespaces().PrinterSettingsRelType, relCounter);
}

void TXlsxRecordWriter::WriteSheetPr(TSheet& sheet, int32_t type) {
  FDataStream.WriteStartElement(u"sheetPr");
  // A chart sheet's properties are only these three.
  const bool chart = type == 1;
  // Leaving globals null for a chart sheet is what drops the sync and transition attributes,
  // outlinePr and pageSetUpPr in the blocks below; each of them tests this pointer. Sheets of
  // other types may also have no globals and then lose the same parts.
  const TSheetGlobals* globals = chart ? nullptr : sheet.SheetGlobals.get();
  if (globals && globals->Sync) {
    std::u16string ref;
    TXlsxCellWriter::AppendCellRef(ref, globals->Sync->Row, globals->Sync->Col);
    FDataStream.WriteAtt(u"syncRef", std::u16string_view(ref));
  }
  if (globals) {
    // The last argument of these calls is the value the schema assumes when the attribute is
    // missing. It has to match the schema's default, not the program's own, or a reader would take
    // a missing attribute for the wrong value.
    FDataStream.WriteAtt(u"syncHorizontal", globals->WsBool.SyncHoriz, false);
    FDataStream.WriteAtt(u"syncVertical", globals->WsBool.SyncVert, false);
    FDataStream.WriteAtt(u"transitionEntry", globals->WsBool.AltFormulaEntry, false);
    FDataStream.WriteAtt(u"transitionEvaluation", globals->WsBool.AltExprEval, false);
  }
  const TSheetExtRecord* ext = sheet.SheetExt.get();
  if (ext) {
    FDataStream.WriteAtt(u"published", !ext->NotPublished, true);
    if (!chart) FDataStream.WriteAtt(u"enableFormatConditionsCalculation", ext->Calculated, true);
  }
  if (type != 2) FDataStream.WriteAtt(u"codeName", std::u16string_view(sheet.Get_CodeName()));
  if (sheet.SortAndFilter && !chart) FDataStream.WriteAtt(u"filterMode", sheet.SortAndFilter->FilterMode, false);
  // From here on child elements are written, so attributes of sheetPr must all come before this
  // point. The schema wants tabColor first, then outlinePr, then pageSetUpPr.
  if (ext && !ext->GetTabColor().Get_IsAutomatic()) {
    FDataStream.WriteStartElement(u"tabColor");
    TXlsxColorReaderWriter::WriteColor(FDataStream, ext->GetTabColor());
    FDataStream.WriteEndElement();
  }
  if (globals) {
    FDataStream.WriteStartElement(u"outlinePr");
    FDataStream.WriteAtt(u"applyStyles", globals->WsBool.ApplyStyles, false);
    FDataStream.WriteAtt(u"summaryBelow", globals->WsBool.RowSumsBelow, true);
    FDataStream.WriteAtt(u"summaryRight", globals->WsBool.ColSumsRight, true);
    FDataStream.WriteAtt(u"showOutlineSymbols", globals->WsBool.DisplayGuts, true);
    FDataStream.WriteEndElement();
    FDataStream.WriteStartElement(u"pageSetUpPr");
    FDataStream.WriteAtt(u"autoPageBreaks", globals->WsBool.ShowAutoBreaks, true);
    FDataStream.WriteAtt(u"fitToPage", globals->WsBool.FitToPage, false);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteDimension(TSheet& sheet) {
  TXlsCellRange used;
  if (sheet.Cells) sheet.Cells->UsedRange(used);
  // A negative bottom is raised to row 0 before the test for an empty range. With Top 0, Left 0,
  // Bottom -1 and Right -1 the rows then look valid, but Right is still below Left, so the result
  // is the single cell at row 0, column 0 and not a reversed range.
  const int32_t lastRow = std::max(0, used.Bottom);
  std::u16string ref;
  if (lastRow < used.Top || used.Right < used.Left)
    ref = CellRef(std::max(0, used.Top), std::max(0, used.Left));
  else
    ref = RangeRef(used.Top, used.Left, lastRow, used.Right);
  FDataStream.WriteStartElement(u"dimension", false);
  FDataStream.WriteAtt(u"ref", std::u16string_view(ref));
  FDataStream.WriteEndElement();
}

// Writes at most one view, and nothing at all without a Window2 record, since nearly every
// attribute comes from it. Within a view the order is attributes, pane, selections and then the
// stored unknown content.
void TXlsxRecordWriter::WriteSheetViews(TSheet& sheet, int32_t type) {
  const TWindow* window = sheet.Window.get();
  if (!window || !window->Window2) return;
  const TWindow2Record& w2 = *window->Window2;
  const int32_t options = w2.Get_Options();
  FDataStream.WriteStartElement(u"sheetViews");
  FDataStream.WriteStartElement(u"sheetView");
  if (type == 1) {
    // A chart sheet's view has no cells, panes or selections.
    FDataStream.WriteAtt(u"tabSelected", w2.Get_Selected(), false);
    if (window->Scl) FDataStream.WriteAtt(u"zoomScale", window->Scl->Get_Zoom(), 100);
    FDataStream.WriteAtt(u"workbookViewId", u"0");
    FDataStream.WriteAtt(u"zoomToFit", window->ZoomToFit, false);
    // Two stores of unknown content are put back at two levels: this one belongs inside sheetView,
    // while ViewsFutureStorage goes after it, inside sheetViews. Each must be written before its
    // own element is closed.
    FDataStream.WriteFutureStorage(window->FutureStorage.get());
    FDataStream.WriteEndElement();
    FDataStream.WriteFutureStorage(window->ViewsFutureStorage.get());
    FDataStream.WriteEndElement();
    return;
  }
  const TWorkbookProtection* protection = Get_Globals().WorkbookProtection.get();
  FDataStream.WriteAtt(u"windowProtection",
                       protection && protection->WindowProtect && protection->WindowProtect->Get_Protected(), false);
  FDataStream.WriteAtt(u"showFormulas", w2.Get_ShowFormulaText(), false);
  FDataStream.WriteAtt(u"showGridLines", w2.Get_ShowGridLines(), true);
  // The attributes without a getter are read from single bits of the Window2 options. Options of
  // 0x94, for example, show headers, zeros and outline symbols, while rightToLeft and
  // defaultGridColor come out false.
  FDataStream.WriteAtt(u"showRowColHeaders", (options & 0x04) != 0, true);
  FDataStream.WriteAtt(u"showZeros", (options & 0x10) != 0, true);
  FDataStream.WriteAtt(u"rightToLeft", (options & 0x40) != 0, false);
  FDataStream.WriteAtt(u"tabSelected", w2.Get_Selected(), false);
  if (window->Plv) FDataStream.WriteAtt(u"showRuler", window->Plv->Get_ShowRuler(), true);
  FDataStream.WriteAtt(u"showOutlineSymbols", (options & 0x80) != 0, true);
  FDataStream.WriteAtt(u"defaultGridColor", (options & 0x20) != 0, true);
  if (window->Plv) FDataStream.WriteAtt(u"showWhiteSpace", window->Plv->Get_ShowWhitespace(), true);
  // Page break preview wins if both preview modes are set. For the normal view nothing is written,
  // because it is the schema's default.
  if ((options & 0x800) != 0) FDataStream.WriteAtt(u"view", u"pageBreakPreview");
  else if (window->Plv && window->Plv->Get_PageLayoutPreview()) FDataStream.WriteAtt(u"view", u"pageLayout");
  FDataStream.WriteAtt(u"topLeftCell", std::u16string_view(CellRef(w2.FirstRow, w2.FirstCol)));
  if (window->Scl) FDataStream.WriteAtt(u"zoomScale", window->Scl->Get_Zoom(), 100);
  FDataStream.WriteAtt(u"zoomScaleNormal", w2.Get_SheetZoomNormalView(), 0);
  if (window->Plv) FDataStream.WriteAtt(u"zoomScalePageLayoutView", window->Plv->Get_ZoomPageLayout(), 0);
  FDataStream.WriteAtt(u"zoomScaleSheetLayoutView", w2.Get_SheetZoomPageBreakPreview(), 0);
  FDataStream.WriteAtt(u"workbookViewId", u"0");

  // Indexed by the pane number of the records, where 0 is bottom right and 3 is top left. The top
  // left pane is the schema's default, so both uses below leave the attribute out for 3.
  static constexpr std::u16string_view PaneNames[] = {u"bottomRight", u"topRight", u"bottomLeft", u"topLeft"};
  if (const TPaneRecord* pane = window->Pane.get()) {
    FDataStream.WriteStartElement(u"pane");
    FDataStream.WriteAtt(u"xSplit", pane->ColSplit, 0);
    FDataStream.WriteAtt(u"ySplit", pane->RowSplit, 0);
    FDataStream.WriteAtt(u"topLeftCell", std::u16string_view(CellRef(pane->FirstVisibleRow, pane->FirstVisibleCol)));
    // A pane number outside 0 to 2 is treated as 3, which keeps a bad value from indexing past the
    // array and leaves the top left pane active.
    const int32_t active = pane->ActivePane >= 0 && pane->ActivePane < 3 ? pane->ActivePane : 3;
    if (active != 3) FDataStream.WriteAtt(u"activePane", PaneNames[active]);
    // Without a state the pane is a plain split that the user can drag. A frozen one is written as
    // frozen if it was not split before, else as frozenSplit.
    if (w2.Get_IsFrozen()) FDataStream.WriteAtt(u"state", w2.Get_IsFrozenButNoSplit() ? u"frozen" : u"frozenSplit");
    FDataStream.WriteEndElement();
  }
  for (int32_t p = 0; p < 4; ++p) {
    if (!window->Selection || !window->Selection->MustSavePane(p, window)) continue;
    const TPaneSelection* selection = window->Selection->Panes[static_cast<size_t>(p)].get();
    // A selection without ranges is passed over, since its sqref would have nothing to list.
    if (!selection || selection->Ranges.empty()) continue;
    FDataStream.WriteStartElement(u"selection");
    if (p != 3) FDataStream.WriteAtt(u"pane", PaneNames[p]);
    FDataStream.WriteAtt(u"activeCell", std::u16string_view(CellRef(selection->ActiveRow, selection->ActiveCol)));
    FDataStream.WriteAtt(u"activeCellId", selection->ActiveRef, 0);
    FDataStream.WriteAttAsSeriesOfRanges(u"sqref", selection->Ranges, false);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteFutureStorage(window->FutureStorage.get());
  FDataStream.WriteEndElement();
  FDataStream.WriteFutureStorage(window->ViewsFutureStorage.get());
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteSheetFormatPr(TSheet& sheet) {
  FDataStream.WriteStartElement(u"sheetFormatPr");
  // Widths are stored in 1/256 of a character, so the fallback of 2925 for a sheet without a
  // column list is written as about 11.43.
  const int32_t defColWidth = sheet.Columns ? sheet.Columns->Get_DefColWidth() : 2925;
  FDataStream.WriteAtt(u"defaultColWidth", defColWidth / 256.0);
  // Row heights are stored in twentieths of a point: 300 becomes 15 points.
  FDataStream.WriteAtt(u"defaultRowHeight", sheet.Get_DefRowHeight() / 20.0);
  // Must run before Guts is read below, so that the outline levels come from the record as this
  // call leaves it. Saving can therefore change the sheet object.
  sheet.FixGuts();
  if (sheet.SheetGlobals && sheet.SheetGlobals->Guts) {
    const TGutsRecord& guts = *sheet.SheetGlobals->Guts;
    // The record holds one more than the deepest outline level, and 0 when there is no outline. A
    // stored 3 is written as 2, and the test for 0 keeps -1 out of the file.
    if (guts.Get_RowLevel() > 0) FDataStream.WriteAtt(u"outlineLevelRow", guts.Get_RowLevel() - 1);
    if (guts.Get_ColLevel() > 0) FDataStream.WriteAtt(u"outlineLevelCol", guts.Get_ColLevel() - 1);
  }
  const int32_t flags = sheet.Get_DefRowFlags();
  FDataStream.WriteAtt(u"customHeight", (flags & 1) != 0, false);
  FDataStream.WriteAtt(u"zeroHeight", (flags & 2) != 0, false);
  FDataStream.WriteAtt(u"thickTop", (flags & 4) != 0, false);
  FDataStream.WriteAtt(u"thickBottom", (flags & 8) != 0, false);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteCols(TSheet& sheet) {
  const TColInfoList* columns = sheet.Columns.get();
  if (!columns) return;
  FDataStream.WriteStartElement(u"cols");
  for (int32_t i = 0; i < columns->Get_Count(); ++i) {
    const TColInfo* col = columns->ColumnAtPos(i);
    if (!col) continue;
    // Stored columns count from 0 and LastCol is included, while the XML counts from 1. A run over
    // columns 2 to 4 gives min 3 and max 5.
    const int32_t last = std::min(col->LastCol + 1, XlsxMaxColumn);
    // Drops a run that starts beyond the grid: FirstCol 16384 would give min 16385 against a max
    // cut to 16384, a reversed range.
    if (last < col->FirstCol + 1) continue;
    FDataStream.WriteStartElement(u"col", false);
    FDataStream.WriteAtt(u"min", col->FirstCol + 1);
    FDataStream.WriteAtt(u"max", last);
    // A column that follows the default takes its width from the list, as its own Width need not
    // hold the value in use. The result is divided by 256 and held to 255, the widest column Excel
    // accepts.
    const int32_t width = col->IsDefW() ? columns->Get_DefColWidth() : col->Width;
    FDataStream.WriteAtt(u"width", std::min(width / 256.0, 255.0));
    if (col->XF != 0) FDataStream.WriteAtt(u"style", col->XF);
    FDataStream.WriteAtt(u"hidden", (col->Options & 0x0001) != 0, false);
    FDataStream.WriteAtt(u"bestFit", (col->Options & 0x0004) != 0, false);
    FDataStream.WriteAtt(u"customWidth", (col->Options & 0x0002) != 0, false);
    FDataStream.WriteAtt(u"phonetic", (col->Options & 0x0008) != 0, false);
    if (col->GetColOutlineLevel() > 0) FDataStream.WriteAtt(u"outlineLevel", col->GetColOutlineLevel());
    FDataStream.WriteAtt(u"collapsed", (col->Options & 0x1000) != 0, false);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteSheetData(TSheet& sheet) {
  // Written even for a sheet with no cell list, because the schema requires sheetData in a
  // worksheet.
  FDataStream.WriteStartElement(u"sheetData", false);
  if (const TCellList* cells = sheet.Cells.get()) {
    TXlsxCellOutput output(FDataStream, FXls);
    // Only stored rows cost a visit: the list is sparse.
    for (const auto& entry : cells->Rows())
      TXlsxCellWriter::WriteRow(FDataStream, output, sheet, *cells, entry.first, false);
    // One output object serves all rows, so plain cells it still holds must be handed over here,
    // while sheetData is open.
    output.FlushPlainCells();
  }
  FDataStream.WriteEndElement();
}

// Elements that mark their place in the part and are never written.
void TXlsxRecordWriter::WriteSheetCalcPr() {}
void TXlsxRecordWriter::WriteScenarios() {}
void TXlsxRecordWriter::WriteSortState() {}
void TXlsxRecordWriter::WriteDataConsolidate() {}
void TXlsxRecordWriter::WriteCustomSheetViews() {}
void TXlsxRecordWriter::WritePhoneticPr() {}
void TXlsxRecordWriter::WriteCustomProperties() {}
void TXlsxRecordWriter::WriteCellWatches() {}
void TXlsxRecordWriter::WriteIgnoredErrors() {}
void TXlsxRecordWriter::WriteSmartTags() {}
void TXlsxRecordWriter::WriteDrawingHF() {}
void TXlsxRecordWriter::WriteWebPublishItems() {}

void TXlsxRecordWriter::WriteSheetProtection(TSheet& sheet) {
  if (!sheet.Protection) return;
  const TSheetProtectionOptions options = sheet.GetSheetProtectionOptions();
  // Protection of the contents is the condition for the whole element. A sheet that has only
  // objects or scenarios marked gets no sheetProtection.
  if (!options.Contents) return;
  FDataStream.WriteStartElement(u"sheetProtection", false);
  // Four digits always, as for the workbook's password.
  if (sheet.Protection->Password && sheet.Protection->Password->Get_HasValue())
    FDataStream.WriteAttHex(u"password", 4, sheet.Protection->Password->GetHash());
  if (sheet.Get_SheetType() == TSheetType::Chart) {
    // A chart sheet protects its content and its objects only.
    FDataStream.WriteAtt(u"content", true);
    FDataStream.WriteAtt(u"objects", options.Objects, false);
    WritePasswordHash(u"", sheet.Protection->Hash);
    FDataStream.WriteEndElement();
    return;
  }
  FDataStream.WriteAtt(u"sheet", true);
  FDataStream.WriteAtt(u"objects", options.Objects, false);
  FDataStream.WriteAtt(u"scenarios", options.Scenarios, false);
  // The options say what users may do, while these attributes say what is locked, so the values
  // are negated. CellFormatting true gives formatCells false, which differs from the default of
  // true. Objects and scenarios above are not negated, as their options already mean protected.
  // The two select attributes are negated too, but their schema default is false: selecting is
  // allowed unless stated otherwise.
  FDataStream.WriteAtt(u"formatCells", !options.CellFormatting, true);
  FDataStream.WriteAtt(u"formatColumns", !options.ColumnFormatting, true);
  FDataStream.WriteAtt(u"formatRows", !options.RowFormatting, true);
  FDataStream.WriteAtt(u"insertColumns", !options.InsertColumns, true);
  FDataStream.WriteAtt(u"insertRows", !options.InsertRows, true);
  FDataStream.WriteAtt(u"insertHyperlinks", !options.InsertHyperlinks, true);
  FDataStream.WriteAtt(u"deleteColumns", !options.DeleteColumns, true);
  FDataStream.WriteAtt(u"deleteRows", !options.DeleteRows, true);
  FDataStream.WriteAtt(u"selectLockedCells", !options.SelectLockedCells, false);
  FDataStream.WriteAtt(u"sort", !options.SortCellRange, true);
  FDataStream.WriteAtt(u"autoFilter", !options.EditAutoFilters, true);
  FDataStream.WriteAtt(u"pivotTables", !options.EditPivotTables, true);
  FDataStream.WriteAtt(u"selectUnlockedCells", !options.SelectUnlockedCells, false);
  WritePasswordHash(u"", sheet.Protection->Hash);
  FDataStream.WriteEndElement();
}

// Shared by row and column breaks, which differ only in the element name and the list. Too many
// breaks either end the save with an exception, raised while the sheet part is still open, or are
// reported to the trace listeners, after which the breaks covered by RealCount are written.
void TXlsxRecordWriter::WriteBreaks(std::u16string_view name, const TPageBreakList& breaks) {
  if (breaks.TooManyPageBreaks()) {
    if (FXls.Get_ThrowExceptionOnTooManyPageBreaks()) XlsMessages::ThrowException(XlsErr::ErrTooManyPageBreaks);
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TXlsTooManyPageBreaksError>(
          XlsMessages::GetString(XlsErr::ErrTooManyPageBreaks), FXls.Get_ActiveFileName()));
  }
  if (breaks.RealCount() == 0) return;
  // Items are read by position below, so the sort must come first to put them in the file in
  // order. It works on the caller's list, although that is passed as const.
  breaks.Sort();
  FDataStream.WriteStartElement(name, false);
  FDataStream.WriteAtt(u"count", breaks.RealCount());
  // Each break is written with man set, so the manual count equals the total.
  FDataStream.WriteAtt(u"manualBreakCount", breaks.RealCount());
  for (int32_t i = 0; i < breaks.RealCount(); ++i) {
    const TPageBreak& item = breaks.Item(i);
    FDataStream.WriteStartElement(u"brk", false);
    FDataStream.WriteAtt(u"man", true);
    FDataStream.WriteAtt(u"id", item.Id());
    // A min or max of 0 is left out, as the schema assumes 0 for both.
    if (item.Min() > 0) FDataStream.WriteAtt(u"min", item.Min());
    if (item.Max() > 0) FDataStream.WriteAtt(u"max", item.Max());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// A horizontal break lies between two rows, so HPageBreaks supplies rowBreaks and VPageBreaks
// supplies colBreaks.
void TXlsxRecordWriter::WriteRowBreaks(TSheet& sheet) {
  if (sheet.SheetGlobals) WriteBreaks(u"rowBreaks", sheet.SheetGlobals->HPageBreaks);
}

void TXlsxRecordWriter::WriteColBreaks(TSheet& sheet) {
  if (sheet.SheetGlobals) WriteBreaks(u"colBreaks", sheet.SheetGlobals->VPageBreaks);
}
void TXlsxRecordWriter::WriteDrawing(TSheet& sheet, int32_t& relCounter) {
  if (!FDrawing || !FDrawing->SheetNeedsDrawing(sheet)) return;
  FDataStream.WriteStartElement(u"drawing", false);
  // Raises the counter before using it, so the first relationship of a sheet is number 1.
  // WriteRelatedParts must pass the same number to WriteSheetDrawing.
  FDataStream.WriteRelationship(u"id", ++relCounter);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteMergeCells(TSheet& sheet) {
  const std::vector<TXlsCellRange> areas = sheet.MergedAreas();
  // The schema wants at least one mergeCell inside mergeCells, so the element is left out when
  // nothing is merged.
  if (areas.empty()) return;
  FDataStream.WriteStartElement(u"mergeCells");
  for (const TXlsCellRange& a : areas) {
    FDataStream.WriteStartElement(u"mergeCell", false);
    FDataStream.WriteAtt(u"ref", std::u16string_view(RangeRef(a.Top, a.Left, a.Bottom, a.Right)));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WritePrintOptions(TSheet& sheet) {
  FDataStream.WriteStartElement(u"printOptions");
  // The element draws on two sources, centring from the page setup and the rest from the sheet
  // globals. Either can be missing without losing the attributes of the other.
  if (sheet.PageSetup) {
    FDataStream.WriteAtt(u"horizontalCentered", sheet.PageSetup->HCenter, false);
    FDataStream.WriteAtt(u"verticalCentered", sheet.PageSetup->VCenter, false);
  }
  if (const TSheetGlobals* globals = sheet.SheetGlobals.get()) {
    FDataStream.WriteAtt(u"headings", globals->PrintHeaders, false);
    FDataStream.WriteAtt(u"gridLines", globals->PrintGridLines, false);
    FDataStream.WriteAtt(u"gridLinesSet", globals->GridSet, true);
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WritePageMargins(TSheet& sheet) {
  const TPageSetup* setup = sheet.PageSetup.get();
  if (!setup || !setup->Setup) return;
  // The element holds all six margins: a sheet that sets only some of the four page margins
  // gives the others as the defaults the sheet reports, rather than losing the ones it set.
  if (setup->LeftMargin < 0 && setup->RightMargin < 0 && setup->TopMargin < 0 && setup->BottomMargin < 0) return;
  TXlsMargins margins;
  sheet.Get_Margins(margins);
  // A negative margin means not set. All six attributes are required by the schema, so if the
  // header or footer margin is still unset after Get_Margins, the whole element is dropped.
  if (margins.Header < 0 || margins.Footer < 0) return;
  FDataStream.WriteStartElement(u"pageMargins", false);
  FDataStream.WriteAtt(u"left", margins.Left);
  FDataStream.WriteAtt(u"right", margins.Right);
  FDataStream.WriteAtt(u"top", margins.Top);
  FDataStream.WriteAtt(u"bottom", margins.Bottom);
  FDataStream.WriteAtt(u"header", margins.Header);
  FDataStream.WriteAtt(u"footer", margins.Footer);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WritePageSetup(TSheet& sheet, bool chart, int32_t& relCounter) {
  const TPageSetup* pageSetup = sheet.PageSetup.get();
  if (!pageSetup) return;
  FDataStream.WriteStartElement(u"pageSetup");
  if (pageSetup->Setup) WritePageSetupOptions(*pageSetup->Setup, chart);
  // Does not depend on the Setup record: a sheet with printer settings but no such record still
  // gets the reference, matching the part that WritePrinterSettings creates.
  if (HasPrinterSettings(sheet)) FDataStream.WriteRelationship(u"id", ++relCounter);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WritePageSetupOptions(const TSetupRecord& setup, bool chart) {
  // When the record marks its print options as not initialised, paper size, scale, orientation,
  // resolutions and copies are left out instead of being written from values that do not count,
  // and usePrinterDefaults becomes false.
  const bool init = !setup.Get_PrintOptionsNotInit();
  if (init && setup.Get_PaperSize() != 1) FDataStream.WriteAtt(u"paperSize", setup.Get_PaperSize());
  if (init && setup.Get_Scale() != 100) FDataStream.WriteAtt(u"scale", setup.Get_Scale());
  // Tests whether a start page is present, not its value, so a start page of 0 is still written.
  if (const auto start = setup.Get_PageStart()) FDataStream.WriteAtt(u"firstPageNumber", static_cast<int64_t>(*start));
  FDataStream.WriteAtt(u"fitToWidth", setup.Get_FitWidth(), 1);
  FDataStream.WriteAtt(u"fitToHeight", setup.Get_FitHeight(), 1);
  const int32_t bits = setup.GetPrintOptions(!chart);
  if ((bits & 0x01) != 0) FDataStream.WriteAtt(u"pageOrder", u"overThenDown");
  if (init) FDataStream.WriteAtt(u"orientation", (bits & 0x02) != 0 ? u"portrait" : u"landscape");
  FDataStream.WriteAtt(u"usePrinterDefaults", init, true);
  FDataStream.WriteAtt(u"blackAndWhite", (bits & 0x08) != 0, false);
  FDataStream.WriteAtt(u"draft", (bits & 0x10) != 0, false);
  // Bit 0x200 chooses where comments are printed and matters only when 0x20 turns their printing
  // on.
  if ((bits & 0x20) != 0) FDataStream.WriteAtt(u"cellComments", (bits & 0x200) != 0 ? u"atEnd" : u"asDisplayed");
  FDataStream.WriteAtt(u"useFirstPageNumber", (bits & 0x80) != 0, false);
  // Bits 10 and 11 say how cell errors are printed. Bits of 0x800 shift down to 2, which is dash;
  // 0 prints them as displayed, the default, and writes nothing.
  switch ((bits >> 10) & 3) {
  case 1: FDataStream.WriteAtt(u"errors", u"blank"); break;
  case 2: FDataStream.WriteAtt(u"errors", u"dash"); break;
  case 3: FDataStream.WriteAtt(u"errors", u"NA"); break;
  default: break;
  }
  if (init) {
    FDataStream.WriteAtt(u"horizontalDpi", setup.Get_HPrintRes(), 600);
    FDataStream.WriteAtt(u"verticalDpi", setup.Get_VPrintRes(), 600);
    FDataStream.WriteAtt(u"copies", setup.Get_Copies(), 1);
  }
}

void TXlsxRecordWriter::WriteHeaderFooter(TSheet& sheet) {
  if (!sheet.PageSetup) return;
  // The element opened here is closed at the end of WriteHeaderFooterTexts, so there must be no
  // WriteEndElement in this method.
  FDataStream.WriteStartElement(u"headerFooter");
  WriteHeaderFooterTexts(sheet.PageSetup->HeaderAndFooter);
}

// Expects the caller to have just opened headerFooter and closes it itself. The callers differ in
// how they open the element, which is why only the opening is left to them. The two flags must be
// written before the first text, as they are attributes.
void TXlsxRecordWriter::WriteHeaderFooterTexts(const THeaderAndFooter& hf) {
  FDataStream.WriteAtt(u"differentOddEven", hf.DiffEvenPages, false);
  FDataStream.WriteAtt(u"differentFirst", hf.DiffFirstPage, false);
  const auto text = [&](std::u16string_view name, const std::u16string& value) {
    if (!value.empty()) FDataStream.WriteElement(name, value);
  };
  text(u"oddHeader", hf.Get_DefaultHeader());
  text(u"oddFooter", hf.Get_DefaultFooter());
  // Even and first page texts are written only when their flag is set, so texts stored under a
  // flag that is off do not reach the file. The order odd, even, first is the schema's.
  if (hf.DiffEvenPages) {
    text(u"evenHeader", hf.Get_EvenHeader());
    text(u"evenFooter", hf.Get_EvenFooter());
  }
  if (hf.DiffFirstPage) {
    text(u"firstHeader", hf.Get_FirstHeader());
    text(u"firstFooter", hf.Get_FirstFooter());
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteSheet_ExtLst(TSheet& sheet, int32_t& relCounter) {
  // Any one of the four sources is enough to open the list. A new kind of extension needs its own
  // test here, or it would be lost on sheets that have nothing else to put in the list.
  if (!sheet.SheetExtensions && !HasX14DataValidations(sheet) && !HasX14ConditionalFormats(sheet) &&
      !HasSlicersOrTimelines(sheet))
    return;
  FDataStream.WriteStartElement(u"extLst");
  WriteConditionalFormats2010(sheet);
  WriteDataValidations(sheet, true);
  // Slicers take relationship numbers before timelines, and both come after the tables.
  // WriteSlicerAndTimelineParts has to number its parts in that same order.
  WriteSlicers(sheet, relCounter, false);
  WriteSlicers(sheet, relCounter, true);
  FDataStream.WriteFutureStorage(sheet.SheetExtensions.get());
  WriteTimelines(sheet, relCounter);
  FDataStream.WriteEndElement();
}

} // namespace sarvex

namespace sarvex {

// Writes the header and footer, margins and page setup of a chart in the order the chart schema
// gives, without an enclosing element, so the caller must have that open. The texts and page setup
// options go through the same helpers as for sheets, while the margins have their own code because
// a chart names them l, r, t and b.
void TXlsxRecordWriter::WriteChartPrintSettings(const TPageSetup* pageSetup, bool chart) {
  if (!pageSetup) return;
  FDataStream.WriteStartElement(u"headerFooter", false);
  WriteHeaderFooterTexts(pageSetup->HeaderAndFooter);
  // The element needs all six margins: those the chart does not set take the defaults of a
  // chart's page.
  if (pageSetup->LeftMargin >= 0 || pageSetup->RightMargin >= 0 || pageSetup->TopMargin >= 0 ||
      pageSetup->BottomMargin >= 0) {
    // Only a negative value counts as unset, so a margin of 0 is kept. With a left margin of 1.0
    // and the rest unset, the result is l 1.0, r 0.7 and 0.75 for t and b.
    const auto orDefault = [](double value, double byDefault) { return value < 0 ? byDefault : value; };
    const TSetupRecord* setup = pageSetup->Setup.get();
    FDataStream.WriteStartElement(u"pageMargins", false);
    FDataStream.WriteAtt(u"l", orDefault(pageSetup->LeftMargin, 0.7));
    FDataStream.WriteAtt(u"r", orDefault(pageSetup->RightMargin, 0.7));
    FDataStream.WriteAtt(u"t", orDefault(pageSetup->TopMargin, 0.75));
    FDataStream.WriteAtt(u"b", orDefault(pageSetup->BottomMargin, 0.75));
    // The header and footer margins live in the Setup record, unlike the other four, so a page
    // setup without that record takes 0.3 for both.
    FDataStream.WriteAtt(u"header", setup ? orDefault(setup->Get_HeaderMargin(), 0.3) : 0.3);
    FDataStream.WriteAtt(u"footer", setup ? orDefault(setup->Get_FooterMargin(), 0.3) : 0.3);
    FDataStream.WriteEndElement();
  }
  // A chart's page setup relates no printer settings.
  FDataStream.WriteStartElement(u"pageSetup");
  if (pageSetup->Setup) WritePageSetupOptions(*pageSetup->Setup, chart);
  FDataStream.WriteEndElement();
}

} // namespace sarvex
