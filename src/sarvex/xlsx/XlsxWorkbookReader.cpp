// The workbook part of an XLSX package, its defined names, connections and macros.
#include <memory>
#include <string>
#include <vector>

#include "sarvex/workbook/ReadLimits.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/BOFRecord.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/XlsxPasswordHash.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/workbook/VirtualReader.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/WorkbookSettingsRecords.h"
#include "sarvex/xlsx/XlsxFormulaText.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// The uri of an ext element says which extension it holds. ReadWorkbookExtLst compares these texts
// character by character, so the mix of upper and lower case here is significant: an ext whose uri
// differs in case is treated as unknown and kept as raw XML.
constexpr std::u16string_view SlicerCaches2010Uri = u"{BBE1A952-AA13-448e-AADC-164F8A28A991}";
constexpr std::u16string_view SlicerCaches2013Uri = u"{46BE6895-7355-4a93-B00E-2C351335B9C9}";
constexpr std::u16string_view TimelineCacheRefsUri = u"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}";
constexpr std::u16string_view TimelinePivotCachesUri = u"{A2CB5862-8E78-49c6-8D9D-AF26E26ADB89}";

// The whole text must be a number; an empty or partly numeric sheetId makes the file invalid.
bool ToInt(std::u16string_view text, int32_t& result) {
  // The result is written on success alone, so a caller's value survives every refusal below.
  if (text.empty()) return false;
  int64_t value = 0;
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'-' || text[0] == u'+') {
    negative = text[0] == u'-';
    i = 1;
  }
  // A sign with no digit after it is refused here, as the loop below would otherwise accept it as
  // 0.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
    // Testing after each digit keeps value below 2^32 before the next multiplication by ten, so
    // the 64-bit sum cannot overflow however long the text is.
    if (value > 0xFFFFFFFFLL) return false;
  }
  // The limit is 32 bits rather than 31, so large values wrap into the negative range: 4294967295
  // is stored as -1. ReadSheets casts the result to uint32_t, which gives 4294967295 back.
  result = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// Builds a formula made of the single error value #REF!. LoadNameDefinitions puts it in place of a
// formula it cannot use, with a new list for each name because Set_Formula receives it by
// unique_ptr.
std::unique_ptr<TParsedTokenList> RefErrorFormula() {
  TParsedTokenList::TTokenArray tokens;
  tokens.push_back(new TErrDataToken(TVevFormulaErrorValue::ErrRef));
  return std::make_unique<TParsedTokenList>(std::move(tokens));
}

} // namespace

// ---- the workbook part

void TXlsxRecordLoader::ReadWorkbook(TWorkbookGlobals& globals, std::vector<std::u16string>& externalLinkIds,
                                     bool& hasMacros, std::vector<std::u16string>& nameFormulas) {
  // The reader is shared by all the methods here and keeps one current position. Each method
  // starts on its own element and has to leave the reader past it, or the loop of its caller would
  // see the same element again.
  TOpenXmlReader& r = FDataStream;
  bool isTemplate = false;
  r.SelectWorkbook(hasMacros, isTemplate);
  globals.HasTemplate = isTemplate;
  // A part without any tag leaves globals as it was, apart from HasTemplate, which is set from the
  // part selected.
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    if (r.RecordName() == u"workbook") ReadActualWorkbook(globals, externalLinkIds, nameFormulas);
    else r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadActualWorkbook(TWorkbookGlobals& globals, std::vector<std::u16string>& externalLinkIds,
                                           std::vector<std::u16string>& nameFormulas) {
  TOpenXmlReader& r = FDataStream;
  std::u16string raw;
  // EnterChildren fills raw, which AtEndElement then uses to recognise the end of this same
  // element. On false there are no children to read, and the callers carry on without finishing
  // the tag themselves.
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    // Elements are taken in the order of the file, and the loop does not advance the reader
    // itself, so each branch must consume its element. Names are the one item finished later:
    // ReadDefinedNames collects their formula texts and LoadNameDefinitions parses them, when the
    // sheets they may refer to are known.
    if (name == u"fileVersion") ReadFileVersion(globals);
    else if (name == u"fileSharing") ReadFileSharing(globals);
    else if (name == u"workbookPr") ReadWorkbookPr(globals);
    else if (name == u"workbookProtection") ReadWorkbookProtection(globals);
    else if (name == u"bookViews") ReadBookViews(globals);
    else if (name == u"sheets") ReadSheets(globals);
    else if (name == u"externalReferences") ReadExternalReferences(externalLinkIds);
    else if (name == u"definedNames") ReadDefinedNames(globals, nameFormulas);
    else if (name == u"calcPr") ReadCalcPr(globals);
    else if (name == u"extLst") ReadWorkbookExtLst(globals);
    else if (name == u"pivotCaches") ReadPivotCaches(globals, false);
    else r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadFileVersion(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  globals.FileVersion = r.GetAttribute(u"codeName");
  // The schema types these attributes as text: one that is no whole number ("0.568") counts as absent.
  const auto number = [&r](std::u16string_view name, int32_t absent) {
    int32_t value = absent;
    return VevMisc::TryParse(r.GetAttribute(name), value) ? value : absent;
  };
  // Without usable attributes the record gets 4 for lastEdited and -1 for rupBuild.
  globals.BOF = TBOFRecord::CreateEmptyWorkbook(number(u"lastEdited", 4), number(u"rupBuild", -1));
  r.FinishTagAndIgnoreChildren();
}

void TXlsxRecordLoader::ReadFileSharing(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  const std::u16string password = r.GetAttribute(u"reservationPassword");
  globals.FileEncryption->SetFileSharing(std::make_unique<TFileSharingRecord>(
      r.GetAttributeAsBool(u"readOnlyRecommended", false), password, r.GetAttribute(u"userName"), true));
  // The write protection record marks that a reservation password exists, so a file that merely
  // recommends opening read-only gets the file sharing record without it.
  if (!password.empty()) globals.FileEncryption->SetWriteProt(std::make_unique<TWriteProtRecord>());
  r.FinishTagAndIgnoreChildren();
}

void TXlsxRecordLoader::ReadWorkbookPr(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  // Each attribute has its own default for when it is absent, and several are true. Changing one
  // alters how files that omit the attribute are read.
  globals.Set_AutoCompressPictures(r.GetAttributeAsBool(u"autoCompressPictures", true));
  globals.Backup = r.GetAttributeAsBool(u"backupFile", false);
  globals.Set_CheckCompatibility(r.GetAttributeAsBool(u"checkCompatibility", false));
  globals.Set_CodeName(r.GetAttribute(u"codeName"));
  globals.Dates1904 = r.GetAttributeAsBool(u"date1904", false);
  // The version is stored inside the theme, so a theme must already be in globals at this point.
  // Without one the attribute is dropped.
  if (globals.Theme && globals.Theme->Theme)
    globals.Theme->Theme->Set_ThemeVersion(r.GetAttributeAsInt(u"defaultThemeVersion", 0));
  globals.RefreshAll = r.GetAttributeAsBool(u"refreshAllConnections", false);
  globals.Set_SaveExternalLinkValues(r.GetAttributeAsBool(u"saveExternalLinkValues", true));
  // The attribute says show while the setting says hide, hence the negation: an absent attribute
  // reads as true and gives false here.
  globals.Set_HideBorderUnselLists(!r.GetAttributeAsBool(u"showBorderUnselectedTables", true));
  const std::u16string objects = r.GetAttribute(u"showObjects");
  // Any other text, an absent attribute included, gives 0, which hides nothing.
  globals.HideObj = objects == u"none" ? 2 : objects == u"placeholders" ? 1 : 0;
  const std::u16string links = r.GetAttribute(u"updateLinks");
  globals.Set_UpdateLinks(links == u"always" ? 2 : links == u"never" ? 1 : 0);
  // An existing record is updated in place, so whatever else it holds stays.
  if (!globals.BookExt) globals.BookExt = std::make_unique<TBookExtRecord>();
  TBookExtRecord& ext = *globals.BookExt;
  ext.Set_FilterPrivacy(r.GetAttributeAsBool(u"filterPrivacy", false));
  ext.Set_HidePivotList(r.GetAttributeAsBool(u"hidePivotFieldList", false));
  ext.Set_BuggedUserAboutSolution(r.GetAttributeAsBool(u"promptedSolutions", false));
  ext.Set_PublishedBookItems(r.GetAttributeAsBool(u"publishItems", false));
  ext.Set_ShowInkAnnotation(r.GetAttributeAsBool(u"showInkAnnotation", true));
  ext.Set_ShowPivotChartFilter(r.GetAttributeAsBool(u"showPivotChartFilter", false));
  r.FinishTagAndIgnoreChildren();
}

TXlsxPasswordHash TXlsxRecordLoader::ReadPasswordHash(std::u16string_view prefix) {
  TOpenXmlReader& r = FDataStream;
  // The attribute names are put together from the prefix and the field, so one method serves both
  // the workbook and the revisions password. The prefix is a view captured by the lambda and must
  // outlive the call, which the literals passed by ReadWorkbookProtection do.
  const auto name = [prefix](std::u16string_view field) { return TXlsxPasswordHash::AttributeName(prefix, field); };
  TXlsxPasswordHash hash;
  hash.Algorithm = r.GetAttribute(name(u"AlgorithmName"));
  hash.Hash = r.GetAttribute(name(u"HashValue"));
  hash.Salt = r.GetAttribute(name(u"SaltValue"));
  hash.SpinCount = r.GetAttributeAsLong(name(u"SpinCount"), 0);
  return hash;
}

void TXlsxRecordLoader::ReadWorkbookProtection(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  TWorkbookProtection& protection = *globals.WorkbookProtection;
  // This record is created for false as well, whereas the window and revision records below are
  // created just when their lock is on. For those two, the presence of the record carries the
  // meaning.
  protection.Protect = std::make_unique<TProtectRecord>(r.GetAttributeAsBool(u"lockStructure", false));
  if (r.GetAttributeAsBool(u"lockWindows", false)) protection.WindowProtect = std::make_unique<TWindowProtectRecord>(true);
  if (r.GetAttributeAsBool(u"lockRevision", false)) protection.Prot4Rev = std::make_unique<TProt4RevRecord>(true);
  // The old style password is a 16-bit hash written in hexadecimal. Zero stands for no password,
  // so no record is made for it, and the cast keeps the low 16 bits of the value.
  const int64_t password = r.GetAttributeAsHex(u"workbookPassword", 0);
  if (password != 0) protection.Password = std::make_unique<TPasswordRecord>(static_cast<uint16_t>(password));
  const int64_t revisions = r.GetAttributeAsHex(u"revisionsPassword", 0);
  if (revisions != 0) {
    protection.Prot4RevPass = std::make_unique<TProt4RevPassRecord>();
    protection.Prot4RevPass->SetHash(static_cast<uint16_t>(revisions));
  }
  // The hashed forms are kept: without them the workbook would come back unlocked.
  protection.WorkbookHash = ReadPasswordHash(u"workbook");
  protection.RevisionsHash = ReadPasswordHash(u"revisions");
  r.FinishTagAndIgnoreChildren();
}

void TXlsxRecordLoader::ReadBookViews(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"workbookView", [&] {
    // Adds an entry at the end of Windows, which the last statement of this lambda replaces with
    // the window read here. Nothing in between may add another window, or back() would be a
    // different entry.
    globals.AddNewWindow1();
    auto window = std::make_unique<TWindow1Record>();
    window->Set_xWin(r.GetAttributeAsInt(u"xWindow", 0));
    window->Set_yWin(r.GetAttributeAsInt(u"yWindow", 0));
    window->Set_dxWin(r.GetAttributeAsInt(u"windowWidth", 0));
    window->Set_dyWin(r.GetAttributeAsInt(u"windowHeight", 0));
    // The flags are gathered bit by bit. With no attributes present the two scroll bars and the
    // sheet tabs are on, so options becomes 0x08 + 0x10 + 0x20 = 0x38.
    int32_t options = 0;
    if (r.GetAttributeAsBool(u"minimized", false)) options |= 0x02;
    if (r.GetAttributeAsBool(u"showHorizontalScroll", true)) options |= 0x08;
    if (r.GetAttributeAsBool(u"showVerticalScroll", true)) options |= 0x10;
    if (r.GetAttributeAsBool(u"showSheetTabs", true)) options |= 0x20;
    // This bit has the opposite sense of the attribute: it is set when date grouping is switched
    // off.
    if (!r.GetAttributeAsBool(u"autoFilterDateGrouping", true)) options |= 0x40;
    const std::u16string visibility = r.GetAttribute(u"visibility");
    // The two hidden states have separate bits and exclude each other; any other text leaves both
    // clear.
    if (visibility == u"hidden") options |= 0x01;
    else if (visibility == u"veryHidden") options |= 0x04;
    window->Set_Options(options);
    window->Set_ActiveSheet(r.GetAttributeAsInt(u"activeTab", 0));
    window->Set_FirstSheetVisible(r.GetAttributeAsInt(u"firstSheet", 0));
    window->Set_TabRatio(r.GetAttributeAsInt(u"tabRatio", 600));
    std::u16string raw;
    // Entering the children moves the reader off the workbookView tag, so all attributes must have
    // been read before this. The children are kept as raw XML in file order, and CurrentXml is
    // what moves the reader on in this loop.
    if (EnterChildren(r, raw))
      while (!r.AtEndElement(raw)) window->AddFutureStorage(std::make_unique<TXlsxWindowXml>(CurrentXml(r)));
    globals.Windows.back() = std::move(window);
  });
}

void TXlsxRecordLoader::ReadSheets(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"sheet", [&] {
    const std::u16string state = r.GetAttribute(u"state");
    const int32_t options = state == u"hidden" ? 1 : state == u"veryHidden" ? 2 : 0;
    // The id comes from GetRelationship because it is the relationship that leads to the sheet's
    // part. It is separate from sheetId, the number read below, and the two need not agree.
    auto record = std::make_unique<TBoundSheetRecord>(options, r.GetAttribute(u"name"), r.GetRelationship(u"id"));
    int32_t sheetId = 0;
    if (!ToInt(r.GetAttribute(u"sheetId"), sheetId))
      r.FileInvalid(u"the sheetId " + TOpenXmlReader::Quoted(r.GetAttribute(u"sheetId")) + u" of sheet " +
                    TOpenXmlReader::Quoted(record->Get_SheetName()) + u" is no whole number of at most 32 bits");
    // The cast undoes the wrap made by ToInt, so ids above 2147483647 arrive with their original
    // value.
    globals.AddBoundSheetFromFile(static_cast<uint32_t>(sheetId), std::move(record));
    r.FinishTagAndIgnoreChildren();
  });
}

void TXlsxRecordLoader::ReadExternalReferences(std::vector<std::u16string>& externalLinkIds) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"externalReference", [&] {
    // The file order is kept because formulas in the file name an external book by its position,
    // [1] being the first.
    externalLinkIds.push_back(r.GetRelationship(u"id"));
    r.FinishTagAndIgnoreChildren();
  });
}

void TXlsxRecordLoader::ReadDefinedNames(TWorkbookGlobals& globals, std::vector<std::u16string>& nameFormulas) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"definedName", [&] {
    bool builtIn = false;
    // The file and the program write built-in names differently. GetInternal converts the name and
    // reports through builtIn whether it was one, which becomes bit 0x0020 below.
    std::u16string name = TXlsNamedRange::GetInternal(r.GetAttribute(u"name"), builtIn);
    int32_t options = 0;
    if (r.GetAttributeAsBool(u"hidden", false)) options |= 0x0001;
    if (r.GetAttributeAsBool(u"function", false)) options |= 0x0002;
    if (r.GetAttributeAsBool(u"vbProcedure", false)) options |= 0x0004;
    if (r.GetAttributeAsBool(u"xlm", false)) options |= 0x0008;
    if (builtIn) options |= 0x0020;
    // The group number takes six bits, 6 to 11, between the single flags. Group 14 gives 14 << 6 =
    // 0x380. The mask stops a larger number from spilling into 0x2000 and 0x4000.
    options |= (r.GetAttributeAsInt(u"functionGroupId", 0) & 0x3F) << 6;
    if (r.GetAttributeAsBool(u"publishToServer", false)) options |= 0x2000;
    if (r.GetAttributeAsBool(u"workbookParameter", false)) options |= 0x4000;
    // localSheetId is the zero-based position of a sheet in the sheets element, not its sheetId.
    // When it is absent, -1 makes the name global to the workbook.
    const int32_t scope = r.GetAttributeAsInt(u"localSheetId", -1);
    std::u16string shortcut = r.GetAttribute(u"shortcutKey");
    std::u16string menu = r.GetAttribute(u"customMenu");
    std::u16string description = r.GetAttribute(u"description");
    std::u16string help = r.GetAttribute(u"help");
    std::u16string statusBar = r.GetAttribute(u"statusBar");
    std::u16string comment = r.GetAttribute(u"comment");
    // The name is added with nullptr where its formula would go. LoadNameDefinitions sets the
    // formula later and pairs name and text by index, so each Add must be matched by exactly one
    // push_back, in the same order, even when the text is empty.
    globals.Names->Add(TNameRecord::Create(TNameRecord::RecordId, nullptr, options, std::move(name), std::move(shortcut),
                                           scope, std::move(menu), std::move(description), std::move(help),
                                           std::move(statusBar), std::move(comment)));
    // Reading the text moves the reader past the element, so it has to come after the last
    // attribute has been read.
    nameFormulas.push_back(r.ReadValueAsString());
  });
}

void TXlsxRecordLoader::LoadNameDefinitions(TWorkbookGlobals& globals,
                                            const std::vector<std::u16string>& nameFormulas) {
  // Needs the sheets and the full list of names in globals, since the parser is given a sheet name
  // and formulas may mention other names. FWorkbook may be null: strict is then false and the
  // trace entry gets an empty file name.
  TExcelFile* xls = FWorkbook;
  const bool strict = xls && xls->ErrorActionActive(ErrorAction::ErrorOnInvalidName);
  // Stops at the shorter of the two lists, so neither is read past its end.
  const int32_t count = std::min<int32_t>(globals.Names->Get_Count(), static_cast<int32_t>(nameFormulas.size()));
  for (int32_t i = 0; i < count; ++i) {
    TNameRecord& name = *globals.Names->Get_Item(i);
    const std::u16string& text = nameFormulas[static_cast<size_t>(i)];
    // A macro name may stand without a formula.
    constexpr int32_t macroFlags = TNameRecord::OptionFunction | TNameRecord::OptionVBProc | TNameRecord::OptionProc;
    // An empty text on a name without these flags goes on to the parser as a bare "=".
    if (text.empty() && (name.Get_OptionFlags() & macroFlags) != 0) continue;
    const int32_t scope = name.Get_ScopeSheet();
    // Picks the sheet the parser works from; the scope stored in the name is not changed. With
    // three sheets, scope 2 gives sheet 2, passed to the parser as 3 because it counts from one.
    // Scopes -1 and 7 both give sheet 0, passed as 1.
    const int32_t sheet = scope >= 0 && scope < globals.Get_SheetCount() ? scope : 0;
    // The try is inside the loop so that, when not strict, a formula that fails costs just its own
    // name and the following ones are still read.
    try {
      // References without a sheet are on the name's own sheet (the first for a workbook name).
      TFormulaConvertTextToInternal parser(xls, sheet + 1, false, u"=" + text, strict, false, true,
                                           globals.GetSheetName(sheet), TFmReturnType::Ref, false);
      // Hands the parser the list that FixStructRefs goes through later, so this must be set
      // before Parse.
      parser.SetReadingXlsx(FPendingStructRefs.get());
      parser.Parse();
      std::unique_ptr<TParsedTokenList> tokens = parser.GetTokens();
      // A formula that parsed but uses something unsupported is replaced as a whole by #REF!, as
      // is one that gave no tokens.
      name.Set_Formula(parser.Get_HasUnsupported() || !tokens ? RefErrorFormula() : std::move(tokens));
    } catch (const ESarvexException&) {
      // The trace entry is written in both modes and before anything is raised, so a strict load
      // that stops here has still reported which name and text were at fault.
      TSarvexTrace::Write(std::make_unique<TXlsxInvalidNameError>(
          XlsMessages::GetString(XlsErr{9}, {name.Get_Name(), std::u16string(u"00")}),
          xls ? xls->Get_ActiveFileName() : std::u16string(), name.Get_Name(), text));
      // Raised again with the name after the parser's message.
      if (strict)
        LeaveOutInvalidFormula(nullptr, u"the name \"" + TXlsNamedRange::GetXlsxInternal(name.Get_Name()) + u"\"");
      // The name stays in the list with #REF! as its formula, so the positions of the names after
      // it do not shift.
      name.Set_Formula(RefErrorFormula());
    }
  }
}

void TXlsxRecordLoader::ReadCalcPr(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  const int64_t calcId = r.GetAttributeAsLong(u"calcId", 0);
  // An absent calcId reads as 0 and leaves RecalcId as it was.
  if (calcId != 0) globals.RecalcId = std::make_unique<TRecalcIdRecord>(calcId);
  TCalcOptions& calc = *globals.CalcOptions;
  const std::u16string mode = r.GetAttribute(u"calcMode");
  // Other values, an absent attribute included, leave CalcMode as CalcOptions already had it.
  if (mode == u"autoNoTable") calc.CalcMode = 2;
  else if (mode == u"manual") calc.CalcMode = 0;
  // Kept in the loader as well as in globals, and both copies must stay equal.
  FullCalcOnLoad = r.GetAttributeAsBool(u"fullCalcOnLoad", false);
  globals.FullRecalcOnLoad = FullCalcOnLoad;
  // True stands for A1 references, so anything but the exact text R1C1, including no attribute,
  // gives A1.
  calc.RefMode = r.GetAttribute(u"refMode") != u"R1C1";
  calc.Iteration = r.GetAttributeAsBool(u"iterate", false);
  // The count is read as a long and passed through ClampRead with IterationLimit before it reaches
  // the calculation options.
  calc.CalcCount = ClampRead(r.GetAttributeAsLong(u"iterateCount", 100), IterationLimit, u"iterateCount");
  calc.Delta = r.GetAttributeAsDouble(u"iterateDelta", 0.001);
  globals.PrecisionAsDisplayed = !r.GetAttributeAsBool(u"fullPrecision", true);
  calc.SaveRecalc = r.GetAttributeAsBool(u"calcOnSave", true);
  const bool concurrent = r.GetAttributeAsBool(u"concurrentCalc", true);
  // Switching concurrentCalc off gives 0 whatever the count says. When it is on, -1 means that the
  // file names no thread count.
  globals.Set_MultithreadRecalc(concurrent ? r.GetAttributeAsInt(u"concurrentManualCount", -1) : 0);
  globals.Set_ForceFullRecalc(r.GetAttributeAsBool(u"forceFullCalc", false));
  r.FinishTagAndIgnoreChildren();
}

// ---- workbook extensions

void TXlsxRecordLoader::ReadWorkbookExtLst(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  // An empty extLst has no children to enter, so its XML is stored as it stands.
  if (r.IsSimpleTag()) {
    globals.AddUnknownExtLst(std::make_unique<TFutureStorageRecord>(CurrentXml(r)));
    return;
  }
  // Extensions no reader takes are kept in one list, written back as one extLst element.
  std::u16string kept;
  std::u16string raw;
  // The result can be ignored, since the childless form has returned above.
  EnterChildren(r, raw);
  while (!r.AtEndElement(raw)) {
    // A child that is not an ext gets an empty uri, matches none of the known ones and is kept
    // with the unknown extensions.
    const std::u16string uri = r.RecordName() == u"ext" ? r.GetAttribute(u"uri") : std::u16string();
    if (uri == SlicerCaches2010Uri || uri == SlicerCaches2013Uri) {
      // Within this scope, names in the 2009 namespace appear without a prefix, while those of the
      // 2010 namespace carry theirs in full. That is how the two slicerCaches elements are told
      // apart below and sent to separate lists. The scope ends with the branch, also on continue.
      TDefaultNamespaceScope scope(r, OpenXmlNs::SpreadsheetML2009);
      std::u16string extRaw;
      if (!EnterChildren(r, extRaw)) continue;
      while (!r.AtEndElement(extRaw)) {
        const std::u16string name = r.RecordName();
        if (name == u"slicerCaches") ReadSlicerCaches(globals.SlicerCaches);
        else if (name == std::u16string(OpenXmlNs::SpreadsheetML2010) + u":slicerCaches")
          ReadSlicerCaches(globals.SlicerCacheExtensions);
        else r.FinishTagAndIgnoreChildren();
      }
    } else if (uri == TimelineCacheRefsUri) {
      TDefaultNamespaceScope scope(r, OpenXmlNs::SpreadsheetML2010);
      std::u16string extRaw;
      if (!EnterChildren(r, extRaw)) continue;
      while (!r.AtEndElement(extRaw)) {
        if (r.RecordName() == u"timelineCacheRefs") ReadTimelineCacheRefs(globals);
        else r.FinishTagAndIgnoreChildren();
      }
    } else if (uri == TimelinePivotCachesUri) {
      std::u16string extRaw;
      if (!EnterChildren(r, extRaw)) continue;
      while (!r.AtEndElement(extRaw)) {
        // No default namespace is set in this branch, so the name is compared together with its
        // namespace.
        if (r.RecordName() == std::u16string(OpenXmlNs::SpreadsheetML2010) + u":timelineCachePivotCaches")
          ReadPivotCaches(globals, true);
        else r.FinishTagAndIgnoreChildren();
      }
    } else {
      // CurrentXml both returns the element and moves the reader past it, so no finishing call is
      // needed.
      kept += CurrentXml(r);
    }
  }
  if (!kept.empty()) globals.AddUnknownExtLst(std::make_unique<TFutureStorageRecord>(u"<extLst>" + kept + u"</extLst>"));
}

void TXlsxRecordLoader::ReadSlicerCaches(std::vector<std::u16string>& target) {
  TOpenXmlReader& r = FDataStream;
  // Taken from the scope set by ReadWorkbookExtLst and used again for each cache part, so that the
  // names in the part are read under the same default namespace as the reference to it.
  const std::u16string ns = r.DefaultNamespace();
  ForEachChild(u"slicerCache", [&] {
    const std::u16string id = r.GetRelationship(u"id");
    // The reference is finished before the other part is opened, so that after PopPart the reader
    // stands past it and ForEachChild can go on.
    r.FinishTagAndIgnoreChildren();
    // Leaves the lambda, not the method: a reference without an id is skipped and the next one is
    // read.
    if (id.empty()) return;
    r.SelectFromCurrentPartAndPush(id, ns);
    // Popping in a destructor brings the reader back to the workbook part on every way out,
    // including an exception thrown while the cache is read.
    struct TPop {
      TOpenXmlReader& R;
      ~TPop() { R.PopPart(); }
    } pop{r};
    // The whole part is stored as XML from its root element. A part with no element adds nothing,
    // so the list can be shorter than the number of references.
    if (r.NextTag() && !r.Eof()) target.push_back(CurrentXml(r));
  });
}

void TXlsxRecordLoader::ReadTimelineCacheRefs(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  // Follows each reference to its part and back as ReadSlicerCaches does, with the 2010 namespace
  // named outright, as timeline caches have a single list.
  ForEachChild(u"timelineCacheRef", [&] {
    const std::u16string id = r.GetRelationship(u"id");
    r.FinishTagAndIgnoreChildren();
    if (id.empty()) return;
    r.SelectFromCurrentPartAndPush(id, OpenXmlNs::SpreadsheetML2010);
    struct TPop {
      TOpenXmlReader& R;
      ~TPop() { R.PopPart(); }
    } pop{r};
    if (r.NextTag() && !r.Eof()) globals.TimelineCaches.push_back(CurrentXml(r));
  });
}

// ---- the other steps of a load

void TXlsxRecordLoader::ReadConnections(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  r.SelectConnections();
  // With no connections to read, XlsxConnections is left as it was.
  if (!r.NextTag()) return;
  if (r.Eof()) return;
  // Kept as written; the writer has no place for them yet, so a save names them.
  globals.XlsxConnections = CurrentXml(r);
}

void TXlsxRecordLoader::SwitchSheets() {
  // Forgets the rows of the previous sheet before the next one; a load without a virtual reader
  // has nothing to clear.
  if (VirtualReader) VirtualReader->ClearSheet();
}

void TXlsxRecordLoader::ReadMacros() {
  const std::vector<uint8_t> macros = FDataStream.GetPartFromWorkbook(
      std::u16string(OpenXmlNs::OfficeRelationships2006) + u"/vbaProject", 0, 0);
  // An absent or empty macro part leaves the workbook's macro data alone.
  if (FWorkbook && !macros.empty()) FWorkbook->SetMacrodata(macros);
}

void TXlsxRecordLoader::FixStructRefs() {
  // A reference whose formula the read left out (a table without a range, a formula that did not
  // read, a cell read twice) went with it.
  for (const TPendingStructRef& pending : *FPendingStructRefs)
    if (!pending.Alive.expired()) TStructRefToken::EnsureArgsAfterReadingXlsx(FWorkbook, pending);
}

} // namespace sarvex
