// Worksheet parts of an XLSX package: the root decides the kind of sheet, each child of the root
// becomes the model's sheet records, "sheetData" goes to the cell reader. Elements whose readers
// are not built yet are noted on the sheet by feature, so that the cells load and every save
// names what it would lose.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "runtime/AsciiText.h"
#include "runtime/StrUtils.h"
#include "sarvex/workbook/ReadLimits.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ChartLayer.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/workbook/MacroSheet.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/records/Window.h"
#include "sarvex/records/Window2Record.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/xlsx/XlsxBackground.h"
#include "sarvex/xlsx/XlsxCellReader.h"
#include "sarvex/xlsx/XlsxColorReaderWriter.h"
#include "sarvex/xlsx/XlsxCondFmt.h"
#include "sarvex/xlsx/XlsxDataValidation.h"
#include "sarvex/xlsx/XlsxPageSetupReader.h"
#include "sarvex/xlsx/XlsxHyperlinkReader.h"
#include "sarvex/xlsx/XlsxLegacyInfo.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// Counts columns, so it bounds one-based numbers with > in ReadCol and zero-based ones with >= in
// ReadMergeCells. The last column is 16384 in the first counting and 16383 in the second.
constexpr int32_t XlsxColCount = 16384;
// ReadSheet takes a root element in this namespace for a macro sheet, whatever the element is
// called.
constexpr std::u16string_view ExcelMain2006 = u"http://schemas.microsoft.com/office/excel/2006/main";

using morvaine::runtime::IntToStr;

// Folds only the ASCII letters a to z; other characters must match exactly, and strings of
// different length never match. ReadExt compares extension URIs with it, since their hexadecimal
// digits may come in either case: "{a8765ba9" and "{A8765BA9" are equal here.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Reads one sheet part into one sheet.
class TSheetPartReader {
public:
  // The sheet number counts from 1, so calls that want an index pass FSheetNumber - 1. The reader
  // holds references, not copies: the loader, its stream and the sheet must outlive it.
  TSheetPartReader(TXlsxRecordLoader& loader, TSheet& sheet, int32_t sheetNumber)
      : FLoader(loader), R(loader.DataStream()), FSheet(sheet), FSheetNumber(sheetNumber) {}

  // The cursor stands on the root element; it ends after it.
  void ReadRoot();

private:
  // Steps into an element's children; false for an empty element (the cursor is then past it).
  bool Enter(std::u16string& raw) {
    // The raw name is taken before the cursor moves, because the caller's loop needs it to
    // recognise the matching end tag. Attributes must be read before this call, since afterwards
    // the cursor has left the start tag.
    raw = R.RecordRawName();
    if (R.IsSimpleTag()) {
      R.NextTag();
      return false;
    }
    R.NextTag();
    return true;
  }
  void Drop() { R.FinishTagAndIgnoreChildren(); }
  // Takes the element as XML text. Loops that call this do nothing else to move on, so they rely
  // on GetXml leaving the cursor past the element.
  std::unique_ptr<TFutureStorageRecord> Keep() {
    std::u16string xml;
    R.GetXml(xml);
    return std::make_unique<TFutureStorageRecord>(xml);
  }
  // An unknown child of the sheet's extension list, with the extension's URI when it is an ext.
  std::unique_ptr<TFutureStorageRecord> KeepExtension(std::u16string uri) {
    std::u16string xml;
    R.GetXml(xml);
    return std::make_unique<TWorkbookOrSheetExtLstRecord>(xml, TParentTag::Create(), std::move(uri));
  }
  // The element and its children are not read yet: each is noted once per item.
  void NoteAndDrop(std::u16string_view feature) {
    // The note comes on top of the sheet's other content: reading goes on with the next sibling,
    // and only this element is skipped.
    FSheet.NoteUnreadFeature(feature);
    Drop();
  }
  // A legacy drawing, read after the sheet part by relationship id; noted as not read without a
  // reader.
  void KeepLegacyId(bool headerFooter) {
    // ReadSheet provides this block for the time it reads one sheet; outside that time it is null.
    // An element without a relationship id is skipped without a note, since there is no part to
    // look for.
    TLegacyInfo* legacy = FLoader.LegacyInfo();
    if (!FLoader.DrawingReader || !legacy)
      return NoteAndDrop(headerFooter ? u"header and footer pictures" : u"notes and legacy drawings");
    std::u16string id = R.GetRelationship(u"id");
    if (!id.empty()) (headerFooter ? legacy->LegacyDrawingHFIds : legacy->LegacyDrawingIds).push_back(std::move(id));
    Drop();
  }
  // This and the next three accessors create their object on first use and hand out the same one
  // afterwards. Several elements fill one object, for instance sheetPr, printOptions and the
  // breaks, so none of them may replace it.
  TSheetGlobals& Globals() {
    if (!FSheet.SheetGlobals) FSheet.SheetGlobals = std::make_unique<TSheetGlobals>();
    return *FSheet.SheetGlobals;
  }
  // ReadSheetPr calls this only for a tab colour or for a flag that differs from its default, so
  // that plain sheet properties do not create the record.
  TSheetExtRecord& SheetExt() {
    if (!FSheet.SheetExt) FSheet.SheetExt = std::make_unique<TSheetExtRecord>(TExcelColor::Automatic());
    return *FSheet.SheetExt;
  }
  TWindow& Window() {
    if (!FSheet.Window) FSheet.Window = std::make_unique<TWindow>();
    return *FSheet.Window;
  }
  TPageSetup& PageSetup() {
    if (!FSheet.PageSetup) FSheet.PageSetup = std::make_unique<TPageSetup>();
    return *FSheet.PageSetup;
  }

  void ReadSheetPr();
  void ReadSheetViews();
  void ReadSheetView();
  void ReadPane();
  void ReadSelection();
  void ReadSheetFormatPr();
  void ReadCols();
  void ReadCol();
  void ReadDimension();
  void ReserveCellRoom(std::u16string_view ref);
  void ReadSheetData();
  void ReadSheetProtection();
  void ReadPrintOptions();
  void ReadPageMargins();
  void ReadPageSetup();
  void ReadHeaderFooter();
  void ReadBreaks(TPageBreakList& list);
  void ReadSheetExtLst();
  void ReadExt();
  void ReadDrawing();

  static int32_t GetPanePosition(std::u16string_view name);

  TXlsxRecordLoader& FLoader;
  TOpenXmlReader& R;
  TSheet& FSheet;
  int32_t FSheetNumber;
  // One reader serves one sheet part, so the flag covers exactly one sheet.
  bool FDrawingRead = false;
};

// Dispatches on the name of each child of the root. Every branch has to leave the cursor past its
// element, otherwise the loop would meet the same element again or step into its children.
// Children named in the long list near the end are dropped; a name found nowhere is kept as XML on
// the sheet.
void TSheetPartReader::ReadRoot() {
  FSheet.InitXlsx();
  // Each way out has to undo this push: the empty root and the stopped virtual read pop
  // explicitly, while the loop's end test pops by itself when it meets the root's end tag.
  R.PushAlternateContent(TExcelFileFormat::v2016);
  std::u16string raw = R.RecordRawName();
  if (R.IsSimpleTag()) {
    R.PopAlternateContent();
    R.NextTag();
    return;
  }
  R.NextTag();
  while (!R.AtEndElementAndPopAlternateContent(raw)) {
    const std::u16string name = R.RecordName();
    if (name == u"sheetPr") ReadSheetPr();
    else if (name == u"sheetViews") ReadSheetViews();
    else if (name == u"sheetFormatPr") ReadSheetFormatPr();
    else if (name == u"cols") ReadCols();
    else if (name == u"sheetData") {
      ReadSheetData();
      // A virtual-mode reader that has what it wants ends the sheet here.
      if (FLoader.VirtualReader && FLoader.VirtualReader->Get_StopReading()) {
        // The cursor stays in the middle of the part here. What follows the cells, such as merged
        // cells or hyperlinks, is not read, and ReadSheet returns on the same flag.
        R.PopAlternateContent();
        return;
      }
    }
    else if (name == u"sheetProtection") ReadSheetProtection();
    else if (name == u"protectedRanges") FLoader.ReadProtectedRanges(FSheet);
    else if (name == u"autoFilter") FLoader.ReadAutoFilter(FSheet, FSheetNumber - 1);
    else if (name == u"mergeCells") FLoader.ReadMergeCells(FSheet);
    else if (name == u"conditionalFormatting") XlsxCondFmt::Read(R, FLoader, FSheet);
    else if (name == u"dataValidations") XlsxDataValidation::Read(R, FSheet, FLoader.Workbook(), FSheetNumber, false);
    else if (name == u"hyperlinks") ReadXlsxHyperlinks(R, FSheet);
    else if (name == u"printOptions") ReadPrintOptions();
    else if (name == u"pageMargins") ReadPageMargins();
    else if (name == u"pageSetup") ReadPageSetup();
    else if (name == u"headerFooter") ReadHeaderFooter();
    else if (name == u"rowBreaks") ReadBreaks(Globals().HPageBreaks);
    else if (name == u"colBreaks") ReadBreaks(Globals().VPageBreaks);
    else if (name == u"drawing") ReadDrawing();
    else if (name == u"legacyDrawing") KeepLegacyId(false);
    else if (name == u"legacyDrawingHF") KeepLegacyId(true);
    else if (name == u"picture") ReadBackgroundPicture(R, FSheet);
    else if (name == u"oleObjects") FLoader.ReadOleObjects(FSheet);
    else if (name == u"controls") FLoader.ReadControls(FSheet);
    else if (name == u"tableParts") FLoader.ReadTableParts(FSheet, FSheetNumber - 1);
    else if (name == u"extLst") ReadSheetExtLst();
    else if (name == u"dimension") ReadDimension();
    else if (name == u"sheetCalcPr" || name == u"scenarios" || name == u"sortState" ||
             name == u"dataConsolidate" || name == u"customSheetViews" || name == u"phoneticPr" ||
             name == u"customProperties" || name == u"cellWatches" || name == u"ignoredErrors" ||
             name == u"smartTags" || name == u"webPublishItems")
      Drop();
    else
      FSheet.AddFutureStorage(Keep());
  }
}

// ---- drawing

void TSheetPartReader::ReadDrawing() {
  // Both the reader and the factory that builds the sheet's drawing are needed. If either is
  // missing, or the element names no relationship, the drawing is noted as not read.
  const bool canRead = FLoader.DrawingReader && FSheet.Globals && FSheet.Globals->DrawingFactory;
  const std::u16string id = R.GetRelationship(u"id");
  if (!canRead || id.empty()) {
    NoteAndDrop(u"drawing objects");
    return;
  }
  // A sheet has one drawing part; a part named again is not read again.
  if (FDrawingRead) R.FileInvalid(u"the sheet names a second drawing part");
  FDrawingRead = true;
  // Read once the part is done, after the legacy drawings whose shapes its objects may take.
  TLegacyInfo* legacy = FLoader.LegacyInfo();
  if (!legacy) {
    NoteAndDrop(u"drawing objects");
    return;
  }
  // Only the id is stored now; ReadSheet hands the whole block to the drawing reader after the
  // root has been read.
  legacy->DrawingIds.push_back(id);
  Drop();
}

// ---- sheetPr

void TSheetPartReader::ReadSheetPr() {
  TSheetGlobals& g = Globals();
  const std::u16string syncRef = R.GetAttribute(u"syncRef");
  // The plain text is tested first so that a missing attribute is not parsed as an address.
  // Addresses count from 1 and the record from 0: "B3" gives row 2 and column 1.
  if (!syncRef.empty()) {
    const TCellAddress a = R.GetAttributeAsAddress(u"syncRef");
    g.Sync = std::make_unique<TSyncRecord>(a.Row() - 1, a.Col() - 1);
  }
  g.WsBool.SyncHoriz = R.GetAttributeAsBool(u"syncHorizontal", false);
  g.WsBool.SyncVert = R.GetAttributeAsBool(u"syncVertical", false);
  g.WsBool.AltExprEval = R.GetAttributeAsBool(u"transitionEvaluation", false);
  g.WsBool.AltFormulaEntry = R.GetAttributeAsBool(u"transitionEntry", false);
  // Both attributes default to true, so only an explicit false is recorded.
  if (!R.GetAttributeAsBool(u"published", true)) SheetExt().NotPublished = true;
  if (!R.GetAttributeAsBool(u"enableFormatConditionsCalculation", true)) SheetExt().Calculated = false;
  FSheet.Set_CodeName(R.GetAttribute(u"codeName"));
  if (FSheet.SortAndFilter) FSheet.SortAndFilter->FilterMode = R.GetAttributeAsBool(u"filterMode", false);
  std::u16string raw;
  if (!Enter(raw)) return;
  while (!R.AtEndElement(raw)) {
    const std::u16string name = R.RecordName();
    if (name == u"tabColor") {
      SheetExt().SetTabColor(TXlsxColorReaderWriter::GetColor(R));
      R.FinishTag();
    } else if (name == u"pageSetUpPr") {
      g.WsBool.ShowAutoBreaks = R.GetAttributeAsBool(u"autoPageBreaks", true);
      g.WsBool.FitToPage = R.GetAttributeAsBool(u"fitToPage", false);
      R.FinishTag();
    } else if (name == u"outlinePr") {
      // The defaults here stand for attributes missing from an outlinePr that is present. Without
      // the element, this method leaves the four flags as they were.
      g.WsBool.ApplyStyles = R.GetAttributeAsBool(u"applyStyles", false);
      g.WsBool.RowSumsBelow = R.GetAttributeAsBool(u"summaryBelow", true);
      g.WsBool.ColSumsRight = R.GetAttributeAsBool(u"summaryRight", true);
      g.WsBool.DisplayGuts = R.GetAttributeAsBool(u"showOutlineSymbols", true);
      R.FinishTag();
    } else {
      Drop();
    }
  }
}

// ---- sheetViews

int32_t TSheetPartReader::GetPanePosition(std::u16string_view name) {
  // The numbers identify the panes for the pane record and the selections alike, so both readers
  // use this one mapping. A missing or unknown name gives 3, the top left pane, which is also the
  // pane of a window that is not split.
  if (name == u"bottomRight") return 0;
  if (name == u"topRight") return 1;
  if (name == u"bottomLeft") return 2;
  return 3;
}

// All views write into the sheet's one window: a later sheetView replaces the Window2 record of an
// earlier one.
void TSheetPartReader::ReadSheetViews() {
  std::u16string raw;
  if (!Enter(raw)) return;
  while (!R.AtEndElement(raw)) {
    if (R.RecordName() == u"sheetView")
      ReadSheetView();
    else
      Window().AddViewsFutureStorage(Keep());
  }
}

void TSheetPartReader::ReadSheetView() {
  TWindow& w = Window();
  const bool chart = FSheet.Get_SheetType() == TSheetType::Chart;
  // Made before the children are read, because ReadPane sets the frozen state on this record.
  w.Window2 = std::make_unique<TWindow2Record>(chart);
  TWindow2Record& w2 = *w.Window2;
  // 64 is the attribute's default, and in that case the record keeps the grid line colour it was
  // constructed with.
  const int64_t colorId = R.GetAttributeAsLong(u"colorId", 64);
  if (colorId != 64) w2.SetGridLinesColor(TExcelColor::FromBiff8ColorIndex(colorId));
  const std::u16string view = R.GetAttribute(u"view");
  // Collects the view's switches as bits. A sheetView without attributes gives 0x0002 + 0x0004 +
  // 0x0010 + 0x0020 + 0x0080 = 0x00B6. The frozen state is not among them, as it depends on the
  // pane element, a child read later.
  int32_t options = 0;
  if (R.GetAttributeAsBool(u"showFormulas", false)) options |= 0x0001;
  if (R.GetAttributeAsBool(u"showGridLines", true)) options |= 0x0002;
  if (R.GetAttributeAsBool(u"showRowColHeaders", true)) options |= 0x0004;
  if (R.GetAttributeAsBool(u"showZeros", true)) options |= 0x0010;
  if (R.GetAttributeAsBool(u"defaultGridColor", true)) options |= 0x0020;
  if (R.GetAttributeAsBool(u"rightToLeft", false)) options |= 0x0040;
  if (R.GetAttributeAsBool(u"showOutlineSymbols", true)) options |= 0x0080;
  if (view == u"pageBreakPreview") options |= 0x0800;
  // The whole set is assigned first and the selected state, the zooms and the frozen state are set
  // afterwards, so that this assignment cannot overwrite them.
  w2.Set_Options(options);
  w2.Set_Selected(R.GetAttributeAsBool(u"tabSelected", false));
  // From one-based to zero-based again: "C5" gives FirstRow 4 and FirstCol 2.
  if (!R.GetAttribute(u"topLeftCell").empty()) {
    const TCellAddress a = R.GetAttributeAsAddress(u"topLeftCell");
    w2.FirstRow = a.Row() - 1;
    w2.FirstCol = a.Col() - 1;
  }
  // The last argument is the attribute turned round: it is true when white space is not shown.
  // With showWhiteSpace missing it is false.
  w.Plv = std::make_unique<TPlvRecord>(R.GetAttributeAsInt(u"zoomScalePageLayoutView", 0), view == u"pageLayout",
                                       R.GetAttributeAsBool(u"showRuler", true),
                                       !R.GetAttributeAsBool(u"showWhiteSpace", true));
  // The record exists only if the attribute is written, so that a missing zoomScale stays
  // distinguishable from an explicit 100.
  if (!R.GetAttribute(u"zoomScale").empty())
    w.Scl = std::make_unique<TSCLRecord>(ClampRead(R.GetAttributeAsLong(u"zoomScale", 100), ZoomLimit, u"zoomScale"));
  w.ZoomToFit = R.GetAttributeAsBool(u"zoomToFit", false);
  w2.Set_SheetZoomNormalView(R.GetAttributeAsInt(u"zoomScaleNormal", 0));
  w2.Set_SheetZoomPageBreakPreview(R.GetAttributeAsInt(u"zoomScaleSheetLayoutView", 0));
  std::u16string raw;
  // This is the last point at which the element's attributes can be read; a new attribute of
  // sheetView has to be handled above.
  if (!Enter(raw)) return;
  while (!R.AtEndElement(raw)) {
    const std::u16string name = R.RecordName();
    if (name == u"pane") ReadPane();
    else if (name == u"selection") ReadSelection();
    else if (name == u"pivotSelection") Drop();
    else w.AddFutureStorage(Keep());
  }
}

void TSheetPartReader::ReadPane() {
  TWindow& w = Window();
  w.Pane = std::make_unique<TPaneRecord>();
  TPaneRecord& pane = *w.Pane;
  const double x = R.GetAttributeAsDouble(u"xSplit", 0);
  const double y = R.GetAttributeAsDouble(u"ySplit", 0);
  // Comes before the casts below, because converting a NaN or a double outside the range of
  // int32_t is undefined in C++. A billion still fits, as int32_t reaches 2147483647.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
    R.FileInvalid(u"the pane's split (xSplit " + TOpenXmlReader::Quoted(R.GetAttribute(u"xSplit")) + u", ySplit " +
                  TOpenXmlReader::Quoted(R.GetAttribute(u"ySplit")) + u") lies past a billion");
  // The casts cut towards zero, so a split of 2.7 is stored as 2.
  pane.ColSplit = static_cast<int32_t>(x);
  pane.RowSplit = static_cast<int32_t>(y);
  if (!R.GetAttribute(u"topLeftCell").empty()) {
    const TCellAddress a = R.GetAttributeAsAddress(u"topLeftCell");
    pane.FirstVisibleRow = a.Row() - 1;
    pane.FirstVisibleCol = a.Col() - 1;
  }
  pane.ActivePane = GetPanePosition(R.GetAttribute(u"activePane"));
  const std::u16string state = R.GetAttribute(u"state");
  // "frozen" sets both flags, "frozenSplit" only the first, and "split" or a missing state clears
  // both. The record is there when the pane is read as a child of a sheetView, which creates it
  // beforehand.
  if (w.Window2) {
    w.Window2->Set_IsFrozen(state == u"frozen" || state == u"frozenSplit");
    w.Window2->Set_IsFrozenButNoSplit(state == u"frozen");
  }
  R.FinishTag();
}

void TSheetPartReader::ReadSelection() {
  TWindow& w = Window();
  // One object collects the selections of all panes: each selection element adds its own under the
  // pane number, so an existing object must not be replaced.
  if (!w.Selection) w.Selection = std::make_unique<TSheetSelection>();
  const int32_t pane = GetPanePosition(R.GetAttribute(u"pane"));
  // A selection without sqref selects A1, the attribute's default (other writers leave it out
  // for the active pane of a frozen view).
  std::vector<TXlsCellRange> ranges = R.HasAttribute(u"sqref") ? R.GetAttributeAsSeriesOfRanges(u"sqref", false)
                                                               : std::vector<TXlsCellRange>{TXlsCellRange(0, 0, 0, 0)};
  // -1 for both stands for a selection that names no active cell, since 0 would mean row 1 or
  // column A.
  int32_t row = -1, col = -1;
  if (!R.GetAttribute(u"activeCell").empty()) {
    const TCellAddress a = R.GetAttributeAsAddress(u"activeCell");
    row = a.Row() - 1;
    col = a.Col() - 1;
  }
  w.Selection->Select(pane, ranges, row, col, R.GetAttributeAsInt(u"activeCellId", 0));
  R.FinishTag();
}

// ---- sheetFormatPr and cols

double GetDefColWidth(double b, double w) {
  // Turns a base width of b characters and a digit width of w pixels into a column width in
  // characters. The padding g is chosen so that b * w + g is a multiple of 8 pixels for whole b
  // and w. With b = 8 and w = 7, a is 8, d is 0 and g is 8: 56 + 8 = 64 pixels, and 64 / 7 cut to
  // 1/256 is 9.140625.
  const auto trunc = [](double v) { return std::trunc(v); };
  // In the default rounding mode halves go to the even neighbour: 8.5 becomes 8 and 9.5 becomes
  // 10.
  const auto roundEven = [](double v) { return std::nearbyint(v); };
  const double a = 8 * (trunc((w + 3) / 16) + 1);
  // Modulo 8 this is the negative of w, so d cancels the remainder that b * w leaves. For b = 10
  // and w = 7, bb is 1 and d is 2, which gives 70 + 10 = 80 pixels.
  const double bb = 4 - std::fmod(roundEven(w) + 4, 8);
  const double d = std::fmod(roundEven(b), 8) * bb;
  // e and f are the largest and the smallest padding allowed, 12 and 5 for w = 7. They span eight
  // whole numbers, so one of them always has the remainder that makes the total a multiple of 8.
  const double e = 2 * trunc((w - 1) / 4) + 10;
  const double f = e - 7;
  double g = a + d;
  // Steps of 8 bring the padding into the range without changing its remainder. The limit of 1000
  // rounds ends the loops even for doubles so large that adding 8 is lost to rounding.
  for (int i = 0; g < f && i < 1000; ++i) g += 8;
  for (int i = 0; g > e && i < 1000; ++i) g -= 8;
  // The result is a whole number of 1/256 characters, the unit in which ReadSheetFormatPr stores
  // it, so that its cast loses nothing. A w of 0 gives infinity here, which the caller's range
  // check refuses.
  return trunc(256 * (b * w + g) / w) / 256;
}

void TSheetPartReader::ReadSheetFormatPr() {
  TSheetGlobals& g = Globals();
  g.DefaultRowHeight = std::make_unique<TDefaultRowHeightRecord>();
  if (FSheet.Columns) {
    double width;
    // An explicit width wins; baseColWidth counts only without it and has to be converted with the
    // digit width of the default font.
    if (!R.GetAttribute(u"defaultColWidth").empty()) {
      width = R.GetAttributeAsDouble(u"defaultColWidth", 0);
    } else {
      const double base = R.GetAttributeAsDouble(u"baseColWidth", 8);
      const RowColSize sizes(1, 1, 1, &FSheet);
      width = GetDefColWidth(base, TExcelMetrics::GetFont0Width(sizes));
    }
    // Tested before the multiplication and the cast: 65535 * 256 is 16776960, which fits an
    // int32_t. The test also catches a computed width that is infinite or not a number.
    if (!std::isfinite(width) || width < 0 || width > 65535)
      R.FileInvalid(u"the default column width is not a number from 0 to 65535");
    FSheet.Columns->Set_DefColWidth(static_cast<int32_t>(width * 256));
  }
  double height;
  if (!R.GetAttribute(u"defaultRowHeight").empty()) {
    // The file gives points and the sheet stores twentieths of a point: 15 becomes 300. The upper
    // limit of 65535 below is therefore 3276.75 points.
    height = R.GetAttributeAsDouble(u"defaultRowHeight", 0) * 20;
  } else {
    TExcelFile* book = FLoader.Workbook();
    height = book ? TExcelMetrics::GetRowHeightInPixels(book->Get_GetDefaultFont()) : 255;
  }
  if (!std::isfinite(height) || height < 0 || height > 65535)
    R.FileInvalid(u"the default row height is not a number of points from 0 to 3276.75");
  FSheet.Set_DefRowHeight(static_cast<int32_t>(height));
  // One bit per attribute: customHeight together with zeroHeight gives 3.
  int32_t flags = 0;
  if (R.GetAttributeAsBool(u"customHeight", false)) flags |= 1;
  if (R.GetAttributeAsBool(u"zeroHeight", false)) flags |= 2;
  if (R.GetAttributeAsBool(u"thickTop", false)) flags |= 4;
  if (R.GetAttributeAsBool(u"thickBottom", false)) flags |= 8;
  FSheet.Set_DefRowFlags(flags);
  R.FinishTag();
}

void TSheetPartReader::ReadCols() {
  std::u16string raw;
  if (!Enter(raw)) return;
  while (!R.AtEndElement(raw)) {
    if (R.RecordName() == u"col")
      ReadCol();
    else
      Drop();
  }
}

void TSheetPartReader::ReadCol() {
  const int64_t min = R.GetAttributeAsLong(u"min", -1);
  const int64_t max = R.GetAttributeAsLong(u"max", -1);
  // Missing, zero or negative bounds skip the element silently, as does a sheet without a column
  // list. Bounds past the grid or in reverse order are refused below, with the numbers in the
  // message.
  if (min <= 0 || max <= 0 || !FSheet.Columns) {
    R.FinishTag();
    return;
  }
  if (min > XlsxColCount || max > XlsxColCount || min > max)
    R.FileInvalid(u"the columns " + IntToStr(min) + u" to " + IntToStr(max) + u" are not in order within 1 to " +
                  IntToStr(XlsxColCount));
  // Needed for the customWidth bit: without a width in the file the column gets the default of
  // 8.43, which must not be marked as set by the user.
  const bool hasWidth = !R.GetAttribute(u"width").empty();
  // Rounded to the nearest 1/256 character, not cut: 8.43 * 256 is 2158.08 and gives 2158. The
  // range is tested on the rounded value, just what the cast below converts.
  const double width = std::round(R.GetAttributeAsDouble(u"width", 8.43) * 256);
  if (!std::isfinite(width) || width < INT32_MIN || width > INT32_MAX)
    R.FileInvalid(u"the width of columns " + IntToStr(min) + u" to " + IntToStr(max) + u" is not a number in range");
  int32_t options = 0;
  if (R.GetAttributeAsBool(u"hidden", false)) options |= 0x0001;
  if (R.GetAttributeAsBool(u"customWidth", false) && hasWidth) options |= 0x0002;
  if (R.GetAttributeAsBool(u"bestFit", false)) options |= 0x0004;
  if (R.GetAttributeAsBool(u"phonetic", false)) options |= 0x0008;
  // The outline level takes three bits from bit 8 up, and the mask keeps a larger number from
  // spilling into the neighbouring bits. A hidden column at level 2 gives 0x0201.
  options |= (R.GetAttributeAsInt(u"outlineLevel", 0) & 7) << 8;
  if (R.GetAttributeAsBool(u"collapsed", false)) options |= 0x1000;
  const int32_t xf = R.GetAttributeAsInt(u"style", 0);
  // The index has to fit 16 bits without a sign; it is not compared with the number of styles in
  // the workbook here.
  if (xf < 0 || xf > 0xFFFF)
    R.FileInvalid(u"the style index " + IntToStr(xf) + u" of columns " + IntToStr(min) + u" to " + IntToStr(max) +
                  u" is outside 0 to 65535");
  // The file counts columns from 1 and the list from 0: min 1 and max 3 become 0 to 2.
  FSheet.Columns->AddCol(std::make_unique<TColInfo>(static_cast<int32_t>(min - 1), static_cast<int32_t>(max - 1),
                                                    static_cast<int32_t>(width), xf, options, true));
  R.FinishTag();
}

// ---- sheetData

// The range the sheet's cells span, as the writer says: only a hint, which reserves the room the
// rows of cells will take, so that they fill a few large blocks instead of a heap allocation per
// row. A cell takes at least four bytes of the part ("<c/>") and the grid holds no more than its
// rows times its columns, so a dimension saying more reserves no more than that.
void TSheetPartReader::ReadDimension() {
  ReserveCellRoom(R.GetAttribute(u"ref"));
  Drop();
}

void TSheetPartReader::ReserveCellRoom(std::u16string_view ref) {
  const TPackagePartReader* part = R.CurrentPart();
  // Reserves nothing without a cell list or a current part, with a virtual reader, or when the
  // list already holds cells.
  if (!FSheet.Cells || !part || FLoader.VirtualReader || FSheet.Cells->Get_Count() > 0) return;
  TExcelFile* book = nullptr;
  int32_t s1 = 0, s2 = 0, row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  if (!TCellAddress::TryParseAddress(nullptr, morvaine::runtime::TrimView(ref), 1, book, s1, s2, row1, col1, row2,
                                     col2) ||
      row1 <= 0 || col1 <= 0)
    return;
  // A single cell ("A1") gives no second corner.
  const int64_t rows = row2 > 0 ? std::abs(int64_t{row2} - row1) + 1 : 1;
  const int64_t cols = col2 > 0 ? std::abs(int64_t{col2} - col1) + 1 : 1;
  TStream& stream = part->GetStream();
  // Counts from the stream's present position, so what precedes it does not enlarge the estimate.
  // Should the difference be negative, the maximum with 0 below turns it into no room at all.
  const int64_t bytesLeft = stream.Size() - stream.Position();
  const int64_t grid = int64_t{1048576} * XlsxColCount;
  // Takes the smallest of the three bounds. For "A1:J1000" with 20000 bytes left, the range has
  // 10000 cells but the bytes allow 5000, so 5000 are reserved.
  const int64_t cells = std::max<int64_t>(0, std::min({rows * cols, bytesLeft / 4, grid}));
  // The rows whose lists take room beside the cells: as many as the cells reserved fill at the
  // declared width, so that a dimension saying more than the part holds reserves no more for them.
  const int64_t storedRows = std::max<int64_t>(0, std::min(rows, cells / cols));
  try {
    FSheet.Cells->ReserveLoadingRoom(static_cast<size_t>(cells), static_cast<size_t>(storedRows));
  } catch (const std::bad_alloc&) {
    // Without the room the rows take their own, as they would without a dimension.
  }
}

void TSheetPartReader::ReadSheetData() {
  // An empty sheetData is handled here, so Enter below cannot meet one and its result needs no
  // test.
  if (R.IsSimpleTag() || !FSheet.Cells) {
    Drop();
    return;
  }
  TExcelFile* book = FLoader.Workbook();
  TXlsxSheetDataContext ctx{R,      book, FLoader.SharedStrings(), FLoader.VirtualReader, &FLoader.PendingStructRefs(),
                            FSheet, FSheetNumber};
  // The date system belongs to the workbook, so its options have to be read before any sheet's
  // cells.
  ctx.Dates1904 = book ? book->Get_OptionsDates1904() : false;
  // Has to be worked out before the first row is read: it tells whether the list already held
  // cells when this part began, and the rows read below would change the answer.
  ctx.MultiCellArray = FSheet.Cells->Get_Count() > 0;
  std::u16string raw;
  Enter(raw);
  while (!R.AtEndElement(raw)) {
    if (R.RecordName() == u"row") {
      TXlsxCellReader::ReadRow(ctx);
      // Returns with the cursor still inside sheetData. ReadRoot and ReadSheet test the same flag
      // and stop as well, so that nobody goes on reading from this position.
      if (ctx.VirtualReader && ctx.VirtualReader->Get_StopReading()) return;
    } else {
      Drop();
    }
  }
}

// ---- protection

void TSheetPartReader::ReadSheetProtection() {
  if (!FSheet.Protection) FSheet.Protection = std::make_unique<TSheetProtection>();
  const int64_t password = R.GetAttributeAsHex(u"password", 0);
  // A zero, which is also what a missing attribute gives, means no password, and no record is made
  // for it.
  if (password != 0) FSheet.Protection->Password = std::make_unique<TPasswordRecord>(static_cast<uint16_t>(password));
  FSheet.Protection->Hash = FLoader.ReadPasswordHash(u"");
  TSheetProtectionOptions o;
  o.Contents = R.GetAttributeAsBool(u"sheet", false);
  o.Objects = R.GetAttributeAsBool(u"objects", false);
  o.Scenarios = R.GetAttributeAsBool(u"scenarios", false);
  // From here on the attributes say what is locked and the options say what is allowed, so each is
  // negated; the three above are copied as they are. With formatCells missing, its default true
  // gives CellFormatting = false.
  o.CellFormatting = !R.GetAttributeAsBool(u"formatCells", true);
  o.ColumnFormatting = !R.GetAttributeAsBool(u"formatColumns", true);
  o.RowFormatting = !R.GetAttributeAsBool(u"formatRows", true);
  o.InsertColumns = !R.GetAttributeAsBool(u"insertColumns", true);
  o.InsertRows = !R.GetAttributeAsBool(u"insertRows", true);
  o.InsertHyperlinks = !R.GetAttributeAsBool(u"insertHyperlinks", true);
  o.DeleteColumns = !R.GetAttributeAsBool(u"deleteColumns", true);
  o.DeleteRows = !R.GetAttributeAsBool(u"deleteRows", true);
  // The two selection attributes default to false, unlike the others in this group, so selecting
  // cells stays allowed unless the file locks it.
  o.SelectLockedCells = !R.GetAttributeAsBool(u"selectLockedCells", false);
  o.SortCellRange = !R.GetAttributeAsBool(u"sort", true);
  o.EditAutoFilters = !R.GetAttributeAsBool(u"autoFilter", true);
  o.EditPivotTables = !R.GetAttributeAsBool(u"pivotTables", true);
  o.SelectUnlockedCells = !R.GetAttributeAsBool(u"selectUnlockedCells", false);
  FSheet.SetSheetProtectionOptions(o);
  R.FinishTag();
}

// ---- printing

void TSheetPartReader::ReadPrintOptions() {
  TPageSetup& p = PageSetup();
  p.HCenter = R.GetAttributeAsBool(u"horizontalCentered", false);
  p.VCenter = R.GetAttributeAsBool(u"verticalCentered", false);
  // The element is split over two objects: the centring belongs to the page setup, the headings
  // and grid lines to the sheet's globals.
  TSheetGlobals& g = Globals();
  g.PrintHeaders = R.GetAttributeAsBool(u"headings", false);
  g.PrintGridLines = R.GetAttributeAsBool(u"gridLines", false);
  g.GridSet = R.GetAttributeAsBool(u"gridLinesSet", true);
  R.FinishTag();
}

// Margins, page setup and header and footer all fill the same TPageSetup, whichever of the
// elements comes first.
void TSheetPartReader::ReadPageMargins() { XlsxPageSetupReader::ReadPageMargins(R, PageSetup(), false); }

void TSheetPartReader::ReadPageSetup() { XlsxPageSetupReader::ReadPageSetup(R, PageSetup()); }

void TSheetPartReader::ReadHeaderFooter() { XlsxPageSetupReader::ReadHeaderFooter(R, PageSetup()); }

void TSheetPartReader::ReadBreaks(TPageBreakList& list) {
  std::u16string raw;
  if (!Enter(raw)) return;
  while (!R.AtEndElement(raw)) {
    // Only breaks marked as manual enter the list; a missing "man" counts as automatic. The caller
    // picks the list, rows or columns, and the positions are passed on as written.
    if (R.RecordName() == u"brk" && R.GetAttributeAsBool(u"man", false))
      list.AddBreak(R.GetAttributeAsInt(u"id", 0), R.GetAttributeAsInt(u"min", 0), R.GetAttributeAsInt(u"max", 0),
                    false);
    // Runs for each child, stored or not, and only after its attributes have been read.
    Drop();
  }
}

// ---- extLst

void TSheetPartReader::ReadSheetExtLst() {
  // An empty list has no extensions to sort out, so the element itself is kept as XML.
  if (R.IsSimpleTag()) {
    FSheet.AddFutureStorage(Keep());
    return;
  }
  std::u16string raw;
  Enter(raw);
  while (!R.AtEndElement(raw)) {
    if (R.RecordName() == u"ext")
      ReadExt();
    else
      FSheet.AddUnknownExtLst(KeepExtension({}));
  }
}

void TSheetPartReader::ReadExt() {
  // Read first, since each branch below moves the cursor. The URI alone decides which reader gets
  // the extension.
  const std::u16string uri = R.GetAttribute(u"uri");
  struct TKnownExt {
    std::u16string_view Uri;
    std::u16string_view Feature;
  };
  // The feature text also selects the reader in the loop below, so a changed text needs the
  // comparisons there changed with it.
  static constexpr TKnownExt Known[] = {
      {u"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}", u"slicers"},
      {u"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}", u"table slicers"},
      {u"{7E03D99C-DC04-49d9-9315-930204A7B6E9}", u"timelines"},
  };
  if (EqualsNoCase(uri, XlsxCondFmt::ExtUri)) {
    XlsxCondFmt::ReadExtension(R, FLoader, FSheet);
    return;
  }
  if (EqualsNoCase(uri, XlsxDataValidation::ExtUri)) {
    std::u16string raw;
    if (!Enter(raw)) return;
    while (!R.AtEndElement(raw)) {
      // Compared by local name, because elements of an extension carry their own namespace prefix.
      // The final true tells the reader that it stands in the extension form; ReadRoot passes
      // false for the plain element.
      if (R.RecordLocalName() == u"dataValidations") XlsxDataValidation::Read(R, FSheet, FLoader.Workbook(), FSheetNumber, true);
      else Drop();
    }
    return;
  }
  for (const TKnownExt& k : Known)
    if (EqualsNoCase(uri, k.Uri)) {
      if (k.Feature == u"timelines") FLoader.ReadTimelines(FSheet);
      else FLoader.ReadSlicers(FSheet, k.Feature == u"table slicers");
      return;
    }
  // An extension nobody reads is kept whole together with its URI, while the known ones above end
  // up in the model.
  FSheet.AddUnknownExtLst(KeepExtension(uri));
}

// Relationships of the sheet part to parts whose readers are not built yet.
void NoteRelatedParts(TOpenXmlReader& r, TSheet& sheet) {
  // Adds one note per comments relationship of the current part, so a sheet without any gets none.
  // ReadSheet calls it only if there is no drawing reader to handle those parts.
  const TOpenXmlNamespaces& ns = r.Namespaces();
  const struct {
    const std::u16string* RelType;
    std::u16string_view Feature;
  } related[] = {{&ns.CommentsRelType, u"notes and legacy drawings"}};
  for (const auto& rel : related)
    for (size_t i = r.GetUrisForCurrentPartRelationship(*rel.RelType).size(); i > 0; --i)
      sheet.NoteUnreadFeature(rel.Feature);
}

} // namespace

// ---- merged cells

void TXlsxRecordLoader::ReadMergeCells(TSheet& sheet) {
  TOpenXmlReader& r = FDataStream;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() == u"mergeCell" && !r.GetAttribute(u"ref").empty()) {
      const TXlsCellRange a = r.GetAttributeAsRange(u"ref", false);
      // The range counts from 0, so "A1:B2" is 0, 0 to 1, 1 and the last valid column and row are
      // 16383 and 1048575. Reversed corners are refused as well.
      if (a.Top < 0 || a.Left < 0 || a.Bottom < a.Top || a.Right < a.Left || a.Right >= XlsxColCount ||
          a.Bottom >= 1048576)
        r.FileInvalid(u"the merged cells " + TOpenXmlReader::Quoted(r.GetAttribute(u"ref")) +
                      u" lie outside the sheet");
      // One entry per merged area, as read.
      auto entry = std::make_unique<TMergedCells>();
      entry->MergeCells(a.Top, a.Left, a.Bottom, a.Right);
      // An entry that took no area is discarded, so the sheet's list holds no empty ones.
      if (entry->MergedCount() > 0) sheet.MergedCells->Add(std::move(entry));
    }
    // Applies to children of any name, so an element that is not a usable mergeCell is skipped
    // too.
    r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadSheet(const std::u16string& relationshipId, TSheetList& sheets,
                                  TWorkbookGlobals& globals) {
  // Trimmed to recognise an id that is blank or made of white space only.
  std::u16string_view id = relationshipId;
  while (!id.empty() && (id.front() == u' ' || id.front() == u'\t' || id.front() == u'\r' || id.front() == u'\n'))
    id.remove_prefix(1);
  while (!id.empty() && (id.back() == u' ' || id.back() == u'\t' || id.back() == u'\r' || id.back() == u'\n'))
    id.remove_suffix(1);
  if (id.empty()) {
    // A sheet without a part still gets an empty worksheet, so that it keeps its place in the list
    // and the sheets after it keep their numbers.
    sheets.Add(std::make_unique<TWorkSheet>(&globals, false, false, NewGuid()));
    return;
  }
  TOpenXmlReader& r = DataStream();
  r.SelectSheet(relationshipId);
  bool read = false;
  // Goes on after the root has been read, to find out whether the part holds a second one.
  while (r.NextTag()) {
    if (read) r.FileInvalid(u"it holds a second root element"); // one root element per part
    read = true;
    const std::u16string name = r.RecordName();
    std::unique_ptr<TSheet> made;
    if (name == u"worksheet" || name == u"dialogsheet") {
      made = std::make_unique<TWorkSheet>(&globals, false, false, NewGuid());
      // A dialog sheet shares the worksheet's class and reader and differs only in the dialog flag
      // and in the mark on its column list.
      if (name == u"dialogsheet") {
        if (!made->SheetGlobals) made->SheetGlobals = std::make_unique<TSheetGlobals>();
        made->SheetGlobals->WsBool.Dialog = true;
        if (made->Columns) made->Columns->IsWorksheet = false;
      }
    } else if (r.RecordLocalName() == u"macrosheet" || r.RecordNamespace() == ExcelMain2006) {
      // Tested after the worksheet names, so a root called "worksheet" does not get here, whatever
      // its namespace.
      made = std::make_unique<TMacroSheet>(&globals, false, false, NewGuid());
    } else if (name == u"chartsheet" && globals.ChartFactory) {
      // Its chart is the chart object of its drawing; its own chart definition stays empty.
      made = globals.ChartFactory->CreateChartSheet(&globals, false, false, false, NewGuid());
      made->Chart = globals.ChartFactory->CreateChartDef(&globals);
      made->EnsureRequiredRecords();
    } else {
      // Chart sheets of a workbook without charts among them: kept as written, and every save
      // refuses them.
      auto unsupported = std::make_unique<TVevUnsupportedSheet>(&globals, false, false, NewGuid());
      // The feature name tells the two cases apart: a chart sheet arrives here only if the
      // workbook has no chart factory.
      unsupported->NoteUnreadFeature(name == u"chartsheet" ? u"chart sheets" : u"sheets of a kind Sarvex does not read");
      // GetXml takes the whole root element, so nothing is left for TSheetPartReader and the loop
      // can continue with the next tag.
      unsupported->AddFutureStorage([&] {
        std::u16string xml;
        r.GetXml(xml);
        return std::make_unique<TFutureStorageRecord>(xml);
      }());
      sheets.Add(std::move(unsupported));
      continue;
    }
    // Taken before the move below, which empties the pointer but leaves the sheet itself at the
    // same address.
    TSheet& sheet = *made;
    // Add returns a zero-based index, so the first sheet gets number 1. The sheet has to be in the
    // list before its part is read, because the readers are given this number.
    const int32_t number = sheets.Add(std::move(made)) + 1;
    TLegacyInfo legacy;
    // Clears the loader's pointer on every way out of the loop body, by return or by exception, as
    // it would otherwise point to a local that is gone. Being declared after the local, the guard
    // is destroyed before it.
    struct TLegacyScope {
      TLegacyInfo*& Slot;
      ~TLegacyScope() { Slot = nullptr; }
    } legacyScope{FLegacyInfo};
    FLegacyInfo = &legacy;
    TSheetPartReader(*this, sheet, number).ReadRoot();
    // The pairing of x14 data bars with their 2006 rules ends with the part.
    if (sheet.ConditionalFormats) sheet.ConditionalFormats->ClearIds();
    // Ends the sheet for a virtual read: drawings, query tables and pivot tables are skipped, and
    // so is the test for a second root.
    if (VirtualReader && VirtualReader->Get_StopReading()) return;
    if (DrawingReader) {
      // Has to follow ReadRoot, which collects in the block the relationship ids that are resolved
      // here.
      DrawingReader->ReadSheetObjects(*this, sheet, number, legacy);
    } else {
      NoteRelatedParts(r, sheet);
      // One note per control, so that the number of notes matches the number of controls lost.
      for (size_t i = 0; i < legacy.Controls.size(); ++i) sheet.NoteUnreadFeature(u"form controls");
    }
    ReadQueryTables(sheet);
    ReadPivotTables(globals, sheet);
  }
  // Reached with the flag unset only if the part holds no element at all; a root of an unknown
  // kind counts as read.
  if (!read) r.FileInvalid(u"it holds no sheet");
}

} // namespace sarvex
