/*
 * Saves the in-memory workbook as an XLSX package and writes two of its parts, the workbook part
 * and the shared strings. Save refuses or prepares the model first, then calls one writer for each
 * group of parts, all of them sharing the single output stream FDataStream. The workbook part goes
 * out before the sheets, strings and links it names, so both sides compute the same relationship
 * number from the sheet count and a position. Within a part, attributes have to be written while
 * their element is still open and before any child or text, which fixes the order of statements in
 * the element writers.
 */
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include <cmath>
#include <map>
#include <memory>
#include <type_traits>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/workbook/XlsxTable.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/XlsxRichStringWriter.h"

namespace sarvex {

namespace {
// Longest text, in characters, that WriteSST accepts for one entry. A longer one stops the save
// with an exception and is not truncated.
constexpr int32_t MaxSharedStringLength = 32767;
} // namespace

// Takes over the drawing parts, which may be null: Save tests the pointer before asking for the
// theme. The workbook, the file object and the properties are held by reference as well, so they
// too must stay alive as long as this writer.
TXlsxRecordWriter::TXlsxRecordWriter(TOpenXmlWriter& dataStream, TExcelFile& xls, TWorkbook& workbook,
                                     TFileProps& fileProps, std::unique_ptr<IXlsxDrawingParts> drawing)
    : FDataStream(dataStream), FXls(xls), FWorkbook(workbook), FFileProps(fileProps), FDrawing(std::move(drawing)) {}

// Defaulted here and not in the header because FFeatureTables owns TXlsxTable objects, a type the
// header only forward-declares; deleting them needs the full definition.
TXlsxRecordWriter::~TXlsxRecordWriter() = default;

// Hands out a modifiable reference although the method is const, and dereferences Globals without
// a test, so a workbook must have its globals before any writer runs.
TWorkbookGlobals& TXlsxRecordWriter::Get_Globals() const { return *FWorkbook.Globals; }

// Base of the workbook part's relationship numbers, so it must not change during a save. With 3
// sheets, the sheets take 1 to 3, shared strings 4, styles 5, theme 6 and the first external link
// 7.
int32_t TXlsxRecordWriter::SheetCount() const { return Get_Globals().Get_SheetCount(); }

void TXlsxRecordWriter::Save(bool macros, bool isTemplate) {
  // Stands first because it can throw: at this point neither the model has been prepared nor a
  // part created.
  CheckMembersWritten(macros);
  FWorkbook.PrepareToSave();
  Get_Globals().SST->FixRefs();
  WriteWorkbook(macros, isTemplate);
  WriteCustomXML();
  WriteCustomData();
  // Assigns the string numbers, so it has to run before the sheets: in XLSX a cell refers to a
  // shared string by its index in this part.
  WriteSST();
  if (FDrawing) FDrawing->WriteTheme();
  WritePivotCacheParts();
  WriteStyles();
  // Has to come before WriteCharts and WriteWebExtensions, since writing the sheets' drawings
  // queues the parts that those two write.
  WriteSheets();
  WriteMedia();
  WriteCharts();
  WriteExternalLinks();
  WriteConnections();
  WriteMacros(macros);
  WriteCoreFileProperties();
  WriteExtendedFileProperties();
  WriteCustomFileProperties();
  WriteSlicerCacheParts(false);
  WriteSlicerCacheParts(true);
  WriteTimelineCacheParts();
  WriteUserCustomizations();
  WriteWebExtensions();
  WriteWebAddinTaskPanes();
  WriteUnknownParts();
}

// ---- workbook part ----

void TXlsxRecordWriter::WriteWorkbook(bool macros, bool isTemplate) {
  // The two flags are independent and give four content types. For example, macros without
  // isTemplate gives the sheet.macroEnabled type, and both together give template.macroEnabled.
  std::u16string_view contentType =
      macros ? (isTemplate ? u"application/vnd.ms-excel.template.macroEnabled.main+xml"
                           : u"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
             : (isTemplate ? u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"
                           : u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  FDataStream.CreatePart(OpenXmlUri::Workbook, contentType);
  // The empty source URI makes this a relationship of the package itself; readers start from it to
  // find the workbook part.
  FDataStream.CreateRelationshipFromUri(u"", FDataStream.Namespaces().OfficeDocumentRelType, 1);
  FDataStream.WriteStartDocument(u"workbook", true);
  if (FXls.Get_StrictOpenXml()) FDataStream.WriteAtt(u"conformance", u"strict");
  WriteActualWorkbook();
  FDataStream.WriteEndDocument();
}

// The schema defines the children of the workbook element as a sequence, so these calls must keep
// this order. A new element has to be inserted at its schema position, not appended.
void TXlsxRecordWriter::WriteActualWorkbook() {
  WriteFileVersion();
  WriteFileSharing();
  WriteWorkbookPr();
  WriteWorkbookProtection();
  WriteBookViews();
  WriteBoundSheets();
  WriteExternalReferences();
  WriteDefinedNames();
  WriteCalcPr();
  WritePivotCaches();
  WriteWorkbook_ExtLst();
}

void TXlsxRecordWriter::WriteFileVersion() {
  FDataStream.WriteStartElement(u"fileVersion");
  FDataStream.WriteAtt(u"appName", u"xl");
  FDataStream.WriteAtt(u"rupBuild", u"4506");
  FDataStream.WriteAtt(u"lastEdited", u"4");
  FDataStream.WriteAtt(u"lowestEdited", u"4");
  // The one value here that comes from the model; the other four attributes are the same in every
  // save.
  FDataStream.WriteAtt(u"codeName", std::u16string_view(Get_Globals().FileVersion));
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteFileSharing() {
  const TWorkbookGlobals& globals = Get_Globals();
  // The encryption object and its sharing record may each be absent; in both cases no element is
  // written.
  const TFileSharingRecord* sharing = globals.FileEncryption ? globals.FileEncryption->FileSharing() : nullptr;
  if (!sharing) return;
  FDataStream.WriteStartElement(u"fileSharing");
  // In calls of this form the last argument is the value a reader assumes when the attribute is
  // absent. It must stay equal to the schema default, or a left-out attribute would be read back
  // differently.
  FDataStream.WriteAtt(u"readOnlyRecommended", sharing->Get_RecommendReadOnly(), false);
  // The password hash is written only when a write-protection record exists, even though the
  // sharing record carries the hash.
  const bool withPassword = globals.FileEncryption->WriteProt() != nullptr;
  if (withPassword) FDataStream.WriteAttHex(u"reservationPassword", 4, sharing->Get_HashedPass());
  std::u16string user = sharing->Get_User();
  // Next to a password the user name must not be empty, so a single space stands in for it.
  // Without a password an empty name stays empty.
  if (withPassword && user.empty()) user.assign(1, u' ');
  FDataStream.WriteAtt(u"userName", std::u16string_view(user));
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteWorkbookPr() {
  const TWorkbookGlobals& globals = Get_Globals();
  FDataStream.WriteStartElement(u"workbookPr", false);
  FDataStream.WriteAtt(u"autoCompressPictures", globals.Get_AutoCompressPictures(), true);
  FDataStream.WriteAtt(u"backupFile", globals.Backup, false);
  FDataStream.WriteAtt(u"checkCompatibility", globals.Get_CheckCompatibility(), false);
  FDataStream.WriteAtt(u"codeName", std::u16string_view(globals.Get_CodeName()));
  FDataStream.WriteAtt(u"date1904", globals.Dates1904, false);
  // Either pointer on the way to the theme may be null, and then the version counts as 0.
  const int32_t themeVersion = globals.Theme && globals.Theme->Theme ? globals.Theme->Theme->Get_ThemeVersion() : 0;
  FDataStream.WriteAtt(u"defaultThemeVersion", themeVersion, 0);
  // BookExt is optional. Without it, its attributes are not written and readers fall back to the
  // schema defaults; the same test is repeated below for the attributes that come later.
  if (globals.BookExt) {
    FDataStream.WriteAtt(u"filterPrivacy", globals.BookExt->Get_FilterPrivacy(), false);
    FDataStream.WriteAtt(u"hidePivotFieldList", globals.BookExt->Get_HidePivotList(), false);
    FDataStream.WriteAtt(u"promptedSolutions", globals.BookExt->Get_BuggedUserAboutSolution(), false);
    FDataStream.WriteAtt(u"publishItems", globals.BookExt->Get_PublishedBookItems(), false);
  }
  FDataStream.WriteAtt(u"refreshAllConnections", globals.RefreshAll, false);
  FDataStream.WriteAtt(u"saveExternalLinkValues", globals.Get_SaveExternalLinkValues(), true);
  // The model stores the opposite sense, hide, so the value is negated to match an attribute that
  // says show.
  FDataStream.WriteAtt(u"showBorderUnselectedTables", !globals.Get_HideBorderUnselLists(), true);
  if (globals.BookExt) FDataStream.WriteAtt(u"showInkAnnotation", globals.BookExt->Get_ShowInkAnnotation(), true);
  // Values other than 1 and 2 write nothing, which a reader takes as the schema default, showing
  // all objects.
  if (globals.HideObj == 1) FDataStream.WriteAtt(u"showObjects", u"placeholders");
  else if (globals.HideObj == 2) FDataStream.WriteAtt(u"showObjects", u"none");
  if (globals.BookExt)
    FDataStream.WriteAtt(u"showPivotChartFilter", globals.BookExt->Get_ShowPivotChartFilter(), false);
  // Only 1 and 2 are spelled out; any other value leaves the attribute off, which means the user's
  // own setting applies.
  if (globals.Get_UpdateLinks() == 1) FDataStream.WriteAtt(u"updateLinks", u"never");
  else if (globals.Get_UpdateLinks() == 2) FDataStream.WriteAtt(u"updateLinks", u"always");
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteWorkbookProtection() {
  const TWorkbookProtection* protection = Get_Globals().WorkbookProtection.get();
  if (!protection) return;
  FDataStream.WriteStartElement(u"workbookProtection");
  // Four digits always: a hash below 0x1000 written short reads back as another password.
  if (protection->Password && protection->Password->GetHash() != 0)
    FDataStream.WriteAttHex(u"workbookPassword", 4, protection->Password->GetHash());
  // The four protection records are separate optional objects, so each needs its null test before
  // its state is asked for.
  if (protection->Protect && protection->Protect->Get_Protected()) FDataStream.WriteAtt(u"lockStructure", true);
  if (protection->WindowProtect && protection->WindowProtect->Get_Protected())
    FDataStream.WriteAtt(u"lockWindows", true);
  if (protection->Prot4Rev && protection->Prot4Rev->Get_Protected()) FDataStream.WriteAtt(u"lockRevision", true);
  // As with the workbook password above, a hash of 0 counts as no password and writes no
  // attribute.
  if (protection->Prot4RevPass && protection->Prot4RevPass->GetHash() != 0)
    FDataStream.WriteAttHex(u"revisionsPassword", 4, protection->Prot4RevPass->GetHash());
  // Both hashes land on the same element, so the prefix keeps their attribute names apart. Either
  // can be empty, independently of the other and of the short hashes above.
  WritePasswordHash(u"workbook", protection->WorkbookHash);
  WritePasswordHash(u"revisions", protection->RevisionsHash);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WritePasswordHash(std::u16string_view prefix, const TXlsxPasswordHash& hash) {
  if (hash.IsEmpty()) return;
  const auto name = [prefix](std::u16string_view field) { return TXlsxPasswordHash::AttributeName(prefix, field); };
  FDataStream.WriteAtt(name(u"AlgorithmName"), std::u16string_view(hash.Algorithm));
  FDataStream.WriteAtt(name(u"HashValue"), std::u16string_view(hash.Hash));
  FDataStream.WriteAtt(name(u"SaltValue"), std::u16string_view(hash.Salt));
  // A spin count of 0 counts as not given and is left out, while the other three attributes are
  // written whenever the hash is not empty.
  if (hash.SpinCount != 0) FDataStream.WriteAtt(name(u"SpinCount"), hash.SpinCount);
}

void TXlsxRecordWriter::WriteBookViews() {
  FDataStream.WriteStartElement(u"bookViews");
  for (int32_t i = 0; i < static_cast<int32_t>(Get_Globals().Windows.size()); ++i) WriteBookView(i);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteBookView(int32_t index) {
  const TWindow1Record* window = Get_Globals().Windows[static_cast<size_t>(index)].get();
  // A slot in the window list may be null; it is skipped and produces no workbookView element.
  if (!window) return;
  FDataStream.WriteStartElement(u"workbookView", false);
  const int32_t options = window->Get_Options();
  // Index 0 is the schema default for both the active and the first visible tab, so only positive
  // values are written.
  if (window->Get_ActiveSheet() > 0) FDataStream.WriteAtt(u"activeTab", window->Get_ActiveSheet());
  if (window->Get_FirstSheetVisible() > 0) FDataStream.WriteAtt(u"firstSheet", window->Get_FirstSheetVisible());
  FDataStream.WriteAtt(u"xWindow", window->Get_xWin());
  FDataStream.WriteAtt(u"yWindow", window->Get_yWin());
  FDataStream.WriteAtt(u"windowWidth", window->Get_dxWin());
  FDataStream.WriteAtt(u"windowHeight", window->Get_dyWin());
  FDataStream.WriteAtt(u"tabRatio", window->Get_TabRatio(), 600);
  // The bits are tested one at a time. Options 0x38, for instance, gives a window that is not
  // minimized, with both scroll bars and the sheet tabs shown, all equal to the defaults.
  FDataStream.WriteAtt(u"minimized", (options & 0x02) != 0, false);
  FDataStream.WriteAtt(u"showHorizontalScroll", (options & 0x08) != 0, true);
  FDataStream.WriteAtt(u"showVerticalScroll", (options & 0x10) != 0, true);
  FDataStream.WriteAtt(u"showSheetTabs", (options & 0x20) != 0, true);
  // This bit has the opposite sense from the ones above: set means that date grouping is off.
  FDataStream.WriteAtt(u"autoFilterDateGrouping", (options & 0x40) == 0, true);
  // The stronger state is tested first, so a window with both bits, 0x05, is written as veryHidden
  // and not as hidden.
  if ((options & 0x04) != 0) FDataStream.WriteAtt(u"visibility", u"veryHidden");
  else if ((options & 0x01) != 0) FDataStream.WriteAtt(u"visibility", u"hidden");
  // The window's extensions, as read.
  for (const auto& item : window->FutureStorage())
    if (const auto* xml = dynamic_cast<const TXlsxWindowXml*>(item.get())) FDataStream.WriteRaw(xml->Xml);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteBoundSheets() {
  FDataStream.WriteStartElement(u"sheets", false);
  for (int32_t i = 0; i < SheetCount(); ++i) WriteBoundSheet(i);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteBoundSheet(int32_t index) {
  // A skipped sheet still uses up its position. If the second of three sheets is of type Other,
  // the remaining two keep the relationship numbers 1 and 3.
  if (FWorkbook.SheetType(index) == TSheetType::Other) return;
  TWorkbookGlobals& globals = Get_Globals();
  FDataStream.WriteStartElement(u"sheet", false);
  // The name is required, so an empty one (as some writers leave a sheet) is written too.
  FDataStream.WriteAtt(u"name", std::u16string_view(globals.GetSheetName(index)), false);
  // The sheet id comes from the tab id in the model and is separate from the position; only the
  // relationship number below is derived from the index.
  FDataStream.WriteAtt(u"sheetId", globals.BoundSheets->GetTabId(index));
  FDataStream.WriteRelationship(u"id", index + 1);
  const int32_t options = globals.SheetOptionFlags(index);
  // Bit 0x02 wins over 0x01, so flags of 0x03 give veryHidden.
  if ((options & 0x02) != 0) FDataStream.WriteAtt(u"state", u"veryHidden");
  else if ((options & 0x01) != 0) FDataStream.WriteAtt(u"state", u"hidden");
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteExternalReferences() {
  const std::vector<int32_t> books = ExternalLinkBooks();
  if (books.empty()) return;
  FDataStream.WriteStartElement(u"externalReferences", false);
  for (size_t k = 0; k < books.size(); ++k) {
    FDataStream.WriteStartElement(u"externalReference", false);
    // The number counts written links, not positions in the model's book list, and must agree with
    // the order WriteExternalLinks uses. With 3 sheets, two links get 7 and 8, right after the
    // theme's 6.
    FDataStream.WriteRelationship(u"id", SheetCount() + 4 + static_cast<int32_t>(k));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteDefinedNames() {
  TWorkbookGlobals& globals = Get_Globals();
  const TNameRecordList& names = *globals.Names;
  if (names.Get_Count() == 0) return;
  const std::u16string filterName = TXlsNamedRange::GetInternalName(
      static_cast<int32_t>(InternalNameRange::FilterDatabase));
  // Names without a formula, but for macro names, are left out, one report each: Sarvex does not
  // write them without text.
  const auto leftOut = [&](const TNameRecord& name, std::u16string_view reason) {
    // Without a listener the report is dropped before its texts are built; the name is left out of
    // the file either way.
    if (!TSarvexTrace::Get_HasListeners()) return;
    const int32_t scope = name.Get_ScopeSheet();
    TSarvexTrace::Write(std::make_unique<TSaveMemberLeftOutError>(
        FXls.Get_ActiveFileName(), u"name \"" + name.Get_Name() + u"\"",
        scope >= 0 && scope < SheetCount() ? globals.GetSheetName(scope) : std::u16string(), std::u16string(reason)));
  };
  // The text written for each name and scope: a file can define a name twice in one scope (JExcelAPI's
  // copies give each print area twice), which XLSX cannot hold; the first definition is written.
  std::map<std::pair<int32_t, std::u16string>, std::u16string> written;
  FDataStream.WriteStartElement(u"definedNames");
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TNameRecord& name = *names.Get_Item(i);
    const int32_t scope = name.Get_ScopeSheet();
    // A name made for a function a formula calls, or the stand-in of a binary file for a function
    // newer than its format: the formula's text names the function.
    if (name.MadeForFormula || (name.Get_IsAddin() && name.Get_Name().starts_with(u"_xlfn."))) continue;
    // The filter database of a sheet without auto-filter is left behind with its filter.
    if (name.Get_IsBuiltIn() && name.Get_Name() == filterName &&
        (scope < 0 || scope >= SheetCount() || !FWorkbook.Sheets->Get_Item(scope)->HasAutoFilter()))
      continue;
    // A name may have no formula at all; its text is then empty and it is treated like one whose
    // formula converts to nothing.
    const TParsedTokenList* formula = name.Get_Formula();
    const std::u16string text =
        formula ? TFormulaConvertInternalToText::AsString(formula, 0, 0, nullptr, &globals,
                                                          TVevConsts::Get_Max_FormulaStringConstant(), true, false,
                                                          false, true, nullptr)
                : std::u16string();
    const int32_t options = name.Get_OptionFlags();
    // A macro name (a command, a function or a procedure of the macro project) may have none.
    const bool macroName = (options & (TNameRecord::OptionFunction | TNameRecord::OptionVBProc | TNameRecord::OptionProc)) != 0;
    if (text.empty() && !macroName) {
      leftOut(name, u"Sarvex does not write a name without a formula to XLSX yet");
      continue;
    }
    // The key joins the scope with the upper-cased name, so Total and TOTAL collide within one
    // sheet but not across two. try_emplace leaves an existing entry alone, so first still holds
    // the text that was written. Macro names with empty text are entered as well.
    const auto [first, isNew] = written.try_emplace({scope, String_ToUpperInvariant(name.Get_Name())}, text);
    if (!isNew) {
      // The same definition again loses nothing; another one is reported.
      if (first->second != text) leftOut(name, u"XLSX holds one definition of a name in each scope; the first was written");
      continue;
    }
    FDataStream.WriteStartElement(u"definedName", false);
    // The name is converted to its XLSX spelling only for output; the filter and duplicate tests
    // above work on the name as the model stores it.
    FDataStream.WriteAtt(u"name", std::u16string_view(TXlsNamedRange::GetXlsxInternal(name.Get_Name())));
    FDataStream.WriteAtt(u"hidden", (options & 0x0001) != 0, false);
    FDataStream.WriteAtt(u"function", (options & 0x0002) != 0, false);
    FDataStream.WriteAtt(u"vbProcedure", (options & 0x0004) != 0, false);
    FDataStream.WriteAtt(u"xlm", (options & 0x0008) != 0, false);
    // The function group sits in six bits, 6 to 11. Options 0x0380 shifted right by 6 gives 0x0E,
    // so group 14 is written; group 0 writes nothing.
    const int32_t group = (options >> 6) & 0x3F;
    if (group > 0) FDataStream.WriteAtt(u"functionGroupId", group);
    FDataStream.WriteAtt(u"publishToServer", (options & 0x2000) != 0, false);
    FDataStream.WriteAtt(u"workbookParameter", (options & 0x4000) != 0, false);
    // The true flag on the optional texts is the opposite of the one used for a sheet's required
    // name, so an empty text needs no attribute.
    FDataStream.WriteAtt(u"shortcutKey", std::u16string_view(name.Get_Shortcut()), true);
    // A negative scope means the whole workbook and gets no attribute. Scope 0 is the first sheet
    // and must be written, or the name would become global.
    if (scope >= 0) FDataStream.WriteAtt(u"localSheetId", scope);
    FDataStream.WriteAtt(u"customMenu", std::u16string_view(name.Get_CustomMenu()), true);
    FDataStream.WriteAtt(u"description", std::u16string_view(name.Get_Description()), true);
    FDataStream.WriteAtt(u"help", std::u16string_view(name.Get_HelpTopic()), true);
    FDataStream.WriteAtt(u"statusBar", std::u16string_view(name.Get_StatusBar()), true);
    FDataStream.WriteAtt(u"comment", std::u16string_view(name.Get_Comment()), true);
    // The formula text is the element's content, so it can only follow the last attribute.
    FDataStream.WriteString(text);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteCalcPr() {
  const TWorkbookGlobals& globals = Get_Globals();
  FDataStream.WriteStartElement(u"calcPr");
  WriteCalcId();
  // The calculation options may be missing; then only the attributes taken from the globals and
  // the workbook are written.
  const TCalcOptions* calc = globals.CalcOptions.get();
  if (calc) {
    // Mode 1 falls through both tests because automatic calculation is the schema default.
    if (calc->CalcMode == 0) FDataStream.WriteAtt(u"calcMode", u"manual");
    else if (calc->CalcMode == 2) FDataStream.WriteAtt(u"calcMode", u"autoNoTable");
  }
  // Formulas without a calculated result, or with results older than the cells, are calculated
  // by the program that opens the file.
  FDataStream.WriteAtt(u"fullCalcOnLoad", FWorkbook.FormulasNeedCalculation(), false);
  if (calc) {
    // A true RefMode means A1 references, the default, so only R1C1 is written.
    if (!calc->RefMode) FDataStream.WriteAtt(u"refMode", u"R1C1");
    FDataStream.WriteAtt(u"iterate", calc->Iteration, false);
    FDataStream.WriteAtt(u"iterateCount", calc->CalcCount, 100);
    // Neighbouring doubles around 0.001 lie about 2.2e-19 apart, so this tolerance matches only
    // the default value itself; any other delta is written.
    if (std::abs(calc->Delta - 0.001) > 1e-19) FDataStream.WriteAtt(u"iterateDelta", calc->Delta);
  }
  // Negated, because the model stores whether precision follows the display, while the attribute
  // says that full precision is used.
  FDataStream.WriteAtt(u"fullPrecision", !globals.PrecisionAsDisplayed, true);
  if (calc) FDataStream.WriteAtt(u"calcOnSave", calc->SaveRecalc, true);
  // One number drives two attributes: 0 turns concurrent calculation off, 4 turns it on with a
  // manual count of 4, and a negative value turns it on without a count.
  FDataStream.WriteAtt(u"concurrentCalc", globals.Get_MultithreadRecalc() != 0, true);
  if (globals.Get_MultithreadRecalc() > 0) FDataStream.WriteAtt(u"concurrentManualCount", globals.Get_MultithreadRecalc());
  FDataStream.WriteAtt(u"forceFullCalc", globals.Get_ForceFullRecalc(), false);
  FDataStream.WriteEndElement();
}

// Adds an attribute to the calcPr element its caller has just opened. Version 0 writes no id,
// version 1 keeps the id from the workbook's record if that is present and not zero, and 2 to 7
// use the build id belonging to the version.
void TXlsxRecordWriter::WriteCalcId() {
  const int32_t version = static_cast<int32_t>(FXls.Get_RecalcVersion());
  switch (version) {
  case 0: return;
  case 1: {
    const TRecalcIdRecord* recalc = Get_Globals().RecalcId.get();
    if (recalc && recalc->Get_RecalcId() != 0) FDataStream.WriteAtt(u"calcId", recalc->Get_RecalcId());
    return;
  }
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 7: FDataStream.WriteAtt(u"calcId", TRecalcIdRecord::GetBuildId(version)); return;
  // A version without a case stops the save, so a new one has to be added to this switch as well.
  default: TVevMessages::ThrowException(VevErr::InternalError);
  }
}


// ---- shared strings ----

void TXlsxRecordWriter::WriteSST() {
  TSST& sst = *Get_Globals().SST;
  // Without strings there is neither a part nor a relationship. The number reserved for it stays
  // unused, and the styles and theme numbers do not move.
  if (sst.Get_Count() == 0) return;
  FDataStream.CreatePart(OpenXmlUri::SharedStrings,
                         u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook, FDataStream.Namespaces().SharedStringsRelType,
                                        SharedStringsRelNumber());
  // The strings go out in the order they were added, numbered in place.
  const std::span<TSSTEntry* const> entries = sst.EntriesInOrder();
  // Numbers the entries and returns the sum of their uses. With one string used by three cells and
  // another by one, count is 4 and uniqueCount is 2.
  const uint32_t totalRefs = TSST::Number(entries);
  FDataStream.WriteStartDocument(u"sst", false);
  FDataStream.WriteAtt(u"count", totalRefs);
  FDataStream.WriteAtt(u"uniqueCount", static_cast<int32_t>(entries.size()));
  // The quick path has no way to pass a prefix to AppendPlainItem, so it is used only when the
  // main namespace is the default one.
  const bool plainTags = FDataStream.DefaultNamespacePrefix.empty();
  // Plain items are composed one after another and written in blocks longer than the XML
  // writer's 64 KB buffer, which then go to the part's stream without a copy into that buffer.
  constexpr size_t BlockSize = 65536;
  std::string block;
  // A block is flushed only after the item that reaches the limit was added, so the extra room
  // lets it overshoot a little without reallocating.
  block.reserve(BlockSize + 1024);
  const auto writeBlock = [&] {
    if (block.empty()) return;
    FDataStream.WriteRawUtf8(block);
    block.clear();
  };
  // Declared outside the loop so that the entries taking the general path can reuse one buffer.
  std::u16string text;
  for (const TSSTEntry* entry : entries) {
    if (entry->TextLength() > MaxSharedStringLength)
      XlsMessages::ThrowException(XlsErr{60}, {entry->Text(), MaxSharedStringLength});
    // Composed straight from the entry's characters, without making a UTF-16 copy first.
    if (plainTags && !entry->Get_HasRichText() && entry->VisitChars([&](auto chars) {
          // Entries hold their characters either as bytes or as UTF-16 units, and the type picks
          // the overload at compile time. A false result sends the entry down the general path
          // below, which relies on the refused call having added nothing to block.
          if constexpr (std::is_same_v<decltype(chars), std::span<const uint8_t>>)
            return TXlsxRichStringWriter::AppendPlainItem(block, chars);
          else
            return TXlsxRichStringWriter::AppendPlainItem(block, std::u16string_view(chars.data(), chars.size()));
        })) {
      if (block.size() >= BlockSize) writeBlock();
      continue;
    }
    entry->GetText(text);
    // The pending plain items must reach the stream before this one, because an item's position is
    // its index. With items 0 to 9 still in block, a rich item 10 would otherwise come out first
    // and shift the others.
    writeBlock();
    FDataStream.WriteStartElement(u"si", false);
    TXlsxRichStringWriter::WriteRichOrPlainText(FDataStream, FXls, text, entry->Get_HasRichText(),
                                                entry->RichText());
    FDataStream.WriteEndElement();
  }
  // Writes the last, partly filled block; the extension content must follow all the items.
  writeBlock();
  WriteSST_ExtLst();
  FDataStream.WriteEndDocument();
}

// What the shared-strings part held besides its items (extensions, phonetic properties).
void TXlsxRecordWriter::WriteSST_ExtLst() { FDataStream.WriteFutureStorage(Get_Globals().SST->FutureStorage.get()); }

// ---- workbook-level parts of later objects: the model holds none of them yet ----



} // namespace sarvex
