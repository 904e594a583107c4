// Defined names, the sheet references formulas use, and the workbooks they link to.
#include <algorithm>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertInternalToText.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/DeletedRanges.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// The name as the API gives it: 1-based, with the rectangle when its formula is one reference.
std::unique_ptr<TXlsNamedRange> NamedRange(const TNameRecord& name, const TWorkbookGlobals& globals,
                                           const IFormulaCellList* cells) {
  auto range = std::make_unique<TXlsNamedRange>();
  // Starting at -1 makes a coordinate that CalcRC leaves alone come out as 0 after the +1 below. A
  // 0 can't be mistaken for a real row, column or sheet, as those count from 1.
  int32_t sheet = -1, r1 = -1, c1 = -1, r2 = -1, c2 = -1;
  name.CalcRC(globals, sheet, r1, c1, r2, c2);
  range->Name = name.Get_Name();
  // A stored scope of -1 becomes 0, and a stored sheet 2 becomes 3. The lookups below subtract 1
  // to get back to the stored form.
  range->NameSheetIndex = name.Get_ScopeSheet() + 1;
  range->SheetIndex = sheet + 1;
  range->OptionFlags = name.Get_OptionFlags();
  range->Top = r1 + 1;
  range->Left = c1 + 1;
  range->Bottom = r2 + 1;
  range->Right = c2 + 1;
  range->Comment = name.Get_Comment();
  const TParsedTokenList* formula = name.Get_Formula();
  // A name may have no formula or an empty one; RangeFormula then keeps its initial value.
  // Otherwise the tokens are written as text relative to cell 0, 0.
  if (formula && formula->Count() > 0)
    range->RangeFormula = TFormulaConvertInternalToText::AsString(formula, 0, 0, cells, nullptr);
  return range;
}

} // namespace

int32_t TXlsFile::Get_NamedRangeCount() {
  CheckFileOpen();
  return Globals().Names->Get_Count();
}

std::unique_ptr<TXlsNamedRange> TXlsFile::GetNamedRange(int32_t index) {
  CheckFileOpen();
  TNameRecordList& names = *Globals().Names;
  // The check must come before index - 1 is used, since the list counts from 0 and the API from 1.
  CheckRange(index, 1, names.Get_Count(), TVevParam::NamedRangeIndex);
  return NamedRange(*names.Get_Item(index - 1), Globals(), Sheet(FActiveSheet).Cells.get());
}

// Finds a name by text and exact scope. The same text may exist once for the workbook and again
// for single sheets, so the text alone does not decide.
std::unique_ptr<TXlsNamedRange> TXlsFile::GetNamedRange(std::u16string_view name, int32_t sheetIndex) {
  CheckFileOpen();
  TNameRecordList& names = *Globals().Names;
  int32_t found = -1;
  // The callback answers false for a name of another scope and true once it has stored the
  // matching position. If no name matches, found stays at -1.
  names.Process(name, [&](int32_t position) {
    if (names.Get_Item(position)->Get_ScopeSheet() != sheetIndex - 1) return false;
    found = position;
    return true;
  });
  // A miss gives a newly made, empty object, not null and not an exception, so callers have to
  // look at its contents to notice it.
  if (found < 0) return std::make_unique<TXlsNamedRange>();
  return NamedRange(*names.Get_Item(found), Globals(), Sheet(FActiveSheet).Cells.get());
}

std::unique_ptr<TXlsNamedRange> TXlsFile::GetNamedRange(std::u16string_view name, int32_t refersToSheetIndex,
                                                        int32_t localSheetIndex) {
  CheckFileOpen();
  const TNameRecord* record = Globals().Names->GetName(localSheetIndex - 1, name);
  // A refersToSheetIndex of 0 or less switches the target test off. With 2, the name is returned
  // only if its formula refers to stored sheet 1; otherwise the result is the same empty object as
  // for a missing name.
  if (!record || (refersToSheetIndex > 0 && record->RefersToSheet(Globals()) != refersToSheetIndex - 1))
    return std::make_unique<TXlsNamedRange>();
  return NamedRange(*record, Globals(), Sheet(FActiveSheet).Cells.get());
}

int32_t TXlsFile::FindNamedRange(std::u16string_view name, int32_t sheetIndex) {
  CheckFileOpen();
  const int32_t position = Globals().Names->GetNamePos(sheetIndex - 1, name);
  // Position 0 becomes 1 and a miss becomes -1, so the result is never 0 and a positive one can go
  // straight to GetNamedRange(index).
  return position < 0 ? -1 : position + 1;
}

void TXlsFile::SetNamedRange(const TXlsNamedRange& rangeData) {
  CheckFileOpen();
  Globals().Names->AddName(rangeData, this, &Globals());
  // Formulas may use the name, so their stored results can be out of date after the change.
  // Replacing and deleting a name set the same flag.
  Set_NeedsRecalc(true);
}

void TXlsFile::SetNamedRange(int32_t index, const TXlsNamedRange& rangeData) {
  CheckFileOpen();
  TNameRecordList& names = *Globals().Names;
  CheckRange(index, 1, names.Get_Count(), TVevParam::NamedRangeIndex);
  names.ReplaceName(index - 1, rangeData, this, &Globals());
  Set_NeedsRecalc(true);
}

void TXlsFile::DeleteNamedRange(int32_t index) {
  CheckFileOpen();
  TNameRecordList& names = *Globals().Names;
  CheckRange(index, 1, names.Get_Count(), TVevParam::NamedRangeIndex);
  names.DeleteName(index - 1, *FWorkbook);
  Set_NeedsRecalc(true);
}

std::vector<bool> TXlsFile::GetUsedNamedRanges() {
  CheckFileOpen();
  TDeletedRanges used(Globals().Names->Get_Count(), Globals().References.get(), Globals().Names.get());
  // The search records what it meets in the collector, which was sized to the number of names
  // beforehand. The flags can be read only after this call.
  FWorkbook->FindUnreferencedRanges(-1, 0, used);
  return used.ReferencedNames;
}

// There are three outcomes: notFound for an index outside 1 to the count, isAddIn with the name's
// text in addInName, or the name's own tokens. All outputs are reset first, so nothing from an
// earlier call survives.
TParsedTokenList* TXlsFile::GetNamedRangeData(int32_t nameIndex, std::u16string& addInName, bool& notFound,
                                              bool& isAddIn) {
  CheckFileOpen();
  addInName.clear();
  notFound = false;
  isAddIn = false;
  TNameRecordList& names = *Globals().Names;
  if (nameIndex < 1 || nameIndex > names.Get_Count()) {
    notFound = true;
    return nullptr;
  }
  TNameRecord& name = *names.Get_Item(nameIndex - 1);
  if (name.Get_IsAddin()) {
    isAddIn = true;
    addInName = name.Get_Name();
    return nullptr;
  }
  // This is the record's own pointer, not a copy made here. It can be null with both flags false
  // when the name has no formula.
  return name.Get_Formula();
}

TParsedTokenList* TXlsFile::GetNamedRangeData(int32_t externSheet, int32_t externName, std::u16string& addInName,
                                              bool& notFound, bool& isAddIn) {
  CheckFileOpen();
  addInName.clear();
  notFound = false;
  isAddIn = false;
  TReferences& references = *Globals().References;
  // Unlike the 1-based name index, externSheet counts from 0: with three references, 0 to 2 are
  // accepted. A bad value is reported through notFound and does not throw.
  if (externSheet < 0 || externSheet >= references.Get_ExternRefsCount()) {
    notFound = true;
    return nullptr;
  }
  // For a sheet of this workbook, externName is passed on unchanged and so is a 1-based index into
  // the defined names.
  if (references.IsLocalSheet(externSheet)) return GetNamedRangeData(externName, addInName, notFound, isAddIn);
  // A name of an add-in or of another workbook: only its text is known here.
  std::u16string book;
  int32_t sheet = 0;
  // A name that cannot be resolved throws in the reference list; here it becomes notFound, so
  // callers deal with one kind of failure. Other exception types pass through.
  try {
    references.GetExternName(externSheet, externName, book, sheet, addInName);
  } catch (const ESarvexException&) {
    notFound = true;
    return nullptr;
  }
  // A name of another workbook ends as notFound too, although addInName then holds its text. Only
  // an add-in name sets isAddIn.
  if (references.IsAddinSheet(externSheet)) isAddIn = true;
  else notFound = true;
  return nullptr;
}

int32_t TXlsFile::AddEmptyName(std::u16string_view name, int32_t sheet, int32_t options) {
  CheckFileOpen();
  // A negative sheet is brought to 0, the same as no sheet. The formula text is a single space,
  // since there is no definition to give yet.
  TXlsNamedRange range = TXlsNamedRange::Create(std::u16string(name), sheet > 0 ? sheet : 0, options, u" ");
  // AddName's result goes straight into Get_Item, so it counts from 0. It is returned that way,
  // while FindNamedRange answers from 1.
  const int32_t index = Globals().Names->AddName(range, this, &Globals());
  // It stands for a name that formulas use before (or without) its definition.
  Globals().Names->Get_Item(index)->Placeholder = true;
  return index;
}

void TXlsFile::EnsureAddInExternalName(std::u16string_view name, int32_t& externSheet, int32_t& index) {
  CheckFileOpen();
  Globals().References->AddAddinExternalName(name, externSheet, index);
}

int32_t TXlsFile::EnsureExternName(int32_t externSheet, std::u16string_view name) {
  CheckFileOpen();
  return Globals().References->EnsureExternName(externSheet, name);
}

int32_t TXlsFile::AddSheetRef(int32_t sheet) {
  CheckFileOpen();
  TReferences& references = *Globals().References;
  // 0xFFFF stands for the workbook itself, not for a sheet number, so it has to be handled before
  // CheckSheet and the subtraction.
  if (sheet == 0xFFFF) return references.AddSheet(Get_SheetCount(), TExternRefList::BookItself);
  CheckSheet(sheet);
  return references.AddSheet(Get_SheetCount(), sheet - 1);
}

// Both sheets are 0-based here. The +1 serves only the check, which takes API numbers; the values
// themselves are stored as given.
int32_t TXlsFile::GetExternSheet(int32_t sheet1, int32_t sheet2) {
  CheckFileOpen();
  CheckSheet(sheet1 + 1);
  CheckSheet(sheet2 + 1);
  return Globals().References->AddSheet(Get_SheetCount(), sheet1, sheet2);
}

int32_t TXlsFile::GetExternSheet(std::u16string_view fileName, std::u16string_view sheet1Name,
                                 std::u16string_view sheet2Name) {
  CheckFileOpen();
  // An empty second name means a reference to one sheet, so the first name closes the range as
  // well.
  const std::u16string_view last = sheet2Name.empty() ? sheet1Name : sheet2Name;
  // With a file name, the sheets belong to another workbook and are not looked up in this one.
  if (!fileName.empty()) return Globals().References->AddSheetFromExternalFile(fileName, sheet1Name, last);
  // Passing false makes an unknown sheet come back as 0 or less, so the exception can carry the
  // name that failed. Sheets found at 1 and 3 are registered as 0 and 2.
  const int32_t first = GetSheetIndex(sheet1Name, false);
  if (first <= 0) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {std::u16string(sheet1Name)});
  const int32_t second = GetSheetIndex(last, false);
  if (second <= 0) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {std::u16string(last)});
  return Globals().References->AddSheet(Get_SheetCount(), first - 1, second - 1);
}

int32_t TXlsFile::GetExternSheet(std::u16string_view sheetText, bool raiseOnError, int32_t& sheetIndex,
                                 bool& isLocal, bool, bool inMacroSheet, bool readingCFsOrDVs, bool readingXlsx) {
  CheckFileOpen();
  sheetIndex = -1;
  isLocal = false;
  int32_t externSheet = -1;
  try {
    externSheet = GetExternSheet(sheetText, readingXlsx, readingCFsOrDVs, inMacroSheet);
  } catch (const ESarvexException&) {
    // Without raiseOnError a failed parse returns -1, and sheetIndex and isLocal keep the -1 and
    // false set at the start.
    if (raiseOnError) throw;
    return -1;
  }
  TReferences& references = *Globals().References;
  isLocal = references.IsLocalSheet(externSheet);
  // Only a local reference has a sheet in this workbook, so sheetIndex stays -1 for external ones.
  if (isLocal) sheetIndex = references.GetJustOneSheet(externSheet);
  return externSheet;
}

void TXlsFile::GetSheetsFromExternSheet(int32_t externSheet, int32_t& sheet1, int32_t& sheet2, bool& externalFile,
                                        std::u16string& externBookName, bool getNames, std::u16string& sheet1Name,
                                        std::u16string& sheet2Name) {
  // These are set before the open-file check, so they hold defined values even if it throws.
  sheet1 = sheet2 = 0;
  externalFile = false;
  CheckFileOpen();
  const TReferences& references = *Globals().References;
  references.GetSheetsFromExternSheet(externSheet, sheet1, sheet2, externalFile, externBookName);
  sheet1Name.clear();
  sheet2Name.clear();
  // Names are looked up only on request; otherwise both strings come back empty.
  if (getNames) references.GetSheetNames(externSheet, &Globals(), sheet1Name, sheet2Name);
}

void TXlsFile::GetSheetsFromExternSheet(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet,
                                        bool& otherWorkbook, std::u16string& fileName) {
  std::u16string first, last;
  GetSheetsFromExternSheet(externSheet, firstSheet, lastSheet, otherWorkbook, fileName, false, first, last);
}

void TXlsFile::AddUnsupported(int32_t errorType, std::u16string_view funcName) {
  // Only collects the use in a list. It raises nothing and needs no open file.
  FUnsupportedUses.push_back(TUnsupportedUse{errorType, std::u16string(funcName)});
}

namespace {
// The SUPBOOK position of the index-th (1-based) link: every SUPBOOK but the workbook's own.
int32_t LinkSupBook(const TReferences& references, int32_t index) {
  // Counts only the foreign entries. If the workbook's own SUPBOOK is at position 1 of three, link
  // 1 is position 0 and link 2 is position 2. The result is -1 when there are fewer links than
  // index.
  int32_t seen = 0;
  for (int32_t sb = 0; sb < references.Get_SupBookCount(); ++sb) {
    if (references.IsLocal(sb)) continue;
    if (++seen == index) return sb;
  }
  return -1;
}
} // namespace

int32_t TXlsFile::Get_LinkCount() {
  CheckFileOpen();
  const TReferences& references = *Globals().References;
  int32_t count = 0;
  // This must skip the same entries as LinkSupBook. The range checks of GetLink and SetLink rely
  // on each index from 1 to this count having a position.
  for (int32_t sb = 0; sb < references.Get_SupBookCount(); ++sb)
    if (!references.IsLocal(sb)) ++count;
  return count;
}

std::u16string TXlsFile::GetLink(int32_t index) {
  CheckFileOpen();
  CheckRange(index, 1, Get_LinkCount(), TVevParam::Index);
  const TReferences& references = *Globals().References;
  return references.BookName(LinkSupBook(references, index));
}

void TXlsFile::SetLink(int32_t index, std::u16string_view value) {
  CheckFileOpen();
  // The check keeps LinkSupBook from answering -1, which would then be used as a SUPBOOK position.
  CheckRange(index, 1, Get_LinkCount(), TVevParam::Index);
  TReferences& references = *Globals().References;
  references.GetSupBookRecord(LinkSupBook(references, index)).SetBookName(value);
}

} // namespace sarvex
