/*
 * Keeps the two linked tables through which formulas reach sheets and names: a formula carries an
 * index into the EXTERNSHEET list, and the entry there gives a SUPBOOK position and a range of
 * sheets. Loading fills both lists in file order, and names read too early wait until
 * PlaceEarlyExternNames runs. Queries go from the index to the entry and on to its book, while the
 * adding and copying methods search for a match first and append when there is none. As links are
 * plain positions, new items go at the end and existing indexes stay valid. FLocalSupBook
 * remembers which SUPBOOK stands for this workbook.
 */
#include "sarvex/workbook/References.h"

#include <algorithm>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

constexpr XlsErr ErrIndexOutOfRange{31};
constexpr XlsErr ErrTooManySheets{51};
// Highest position a moved sheet may take. It lies below BookItself (65534) and DeletedSheet
// (65535), so a moved sheet cannot turn into one of these marks.
constexpr int32_t MaxSheet = 65530;

// The range reported runs from 0 to count - 1. Callers whose index starts at 1 pass their count
// plus one, so with three names the upper bound shown is 3.
[[noreturn]] void ThrowIndex(int64_t index, std::u16string_view property, int64_t count) {
  XlsMessages::ThrowException(ErrIndexOutOfRange, {index, std::u16string(property), 0, count - 1});
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return TVevIStringComparer::Ordinal()->EqualsText(a, b);
}

// A name text as formulas show it: quoted like a sheet name when it is not a valid name.
std::u16string NameAsText(const std::u16string& text) {
  // Needed as an out parameter of the call; its value has no part in the result.
  bool builtIn = false;
  return TXlsNamedRange::IsValidRangeName(text, builtIn) ? text : TCellAddress::QuoteSheet(text);
}

// A sheet of an entry of this workbook that no longer exists.
bool LocalSheetGone(int32_t sheet, const TWorkbookGlobals* globals) {
  if (sheet == TExternRefList::BookItself) return false;
  // DeletedSheet needs no test of its own, as 65535 fails the comparison with the sheet count.
  // Without globals there is nothing to compare with, and the sheet counts as gone.
  return sheet < 0 || !globals || sheet >= globals->Get_SheetCount();
}

// A span of sheets that loses an end sheet but keeps others shrinks to the sheets left, as
// spreadsheet programs do; the deleted block is [first, first + count).
void ShrinkSpan(TExternRef& entry, int32_t first, int32_t count) {
  // References, so the changes below go straight into the entry.
  int32_t& a = entry.FirstSheet;
  int32_t& b = entry.LastSheet;
  // The marks are not positions, and a single sheet has nothing to shrink to.
  if (a >= TExternRefList::BookItself || b >= TExternRefList::BookItself || a < 0 || b <= a) return;
  const auto deleted = [&](int32_t s) { return s >= first && s < first + count; };
  // With both ends inside the block the whole span is gone; it is left as it is for InsertSheets
  // to mark as deleted.
  if (deleted(a) && deleted(b)) return;
  // Deleting sheets 2 and 3 turns the span 3 to 5 into 4 to 5, and 1 to 3 into 1 to 1. These are
  // still positions from before the deletion; InsertSheets moves them down afterwards.
  if (deleted(a)) a = first + count;
  else if (deleted(b)) b = first - 1;
}

} // namespace

// ---- the EXTERNSHEET table

void TExternRefList::InsertSheets(int32_t firstSheet, int32_t count, const TSupBookRecordList& supBooks) {
  for (TExternRef& entry : FList) {
    // Sheets of other books do not move with this workbook. The position is compared with the list
    // first, because an entry from a file may name a SUPBOOK that is not there.
    if (entry.SupBook >= supBooks.Get_Count() || !supBooks.Get_Item(entry.SupBook)->Get_IsLocal()) continue;
    // Has to come before the loop below, which would mark a deleted end as DeletedSheet even when
    // other sheets of the span remain.
    if (count < 0) ShrinkSpan(entry, firstSheet, -count);
    for (int32_t* sheet : {&entry.FirstSheet, &entry.LastSheet}) {
      // With a negative count, firstSheet - count is the end of the deleted block: for firstSheet
      // 3 and count -2, positions 3 and 4 are marked and 5 becomes 3. A sheet marked here is no
      // longer below BookItself, so the next test leaves it alone.
      if (count < 0 && *sheet >= firstSheet && *sheet < firstSheet - count) *sheet = DeletedSheet;
      if (*sheet < BookItself && *sheet >= firstSheet) {
        const int64_t moved = static_cast<int64_t>(*sheet) + count;
        // The message is given numbers of sheets, not positions, hence one more on both values.
        if (moved < 0 || moved > MaxSheet) XlsMessages::ThrowException(ErrTooManySheets, {moved + 1, MaxSheet + 1});
        *sheet = static_cast<int32_t>(moved);
      }
    }
  }
}

// Must give exactly the number of bytes SaveToStream writes, record headers included.
int64_t TExternRefList::TotalSize() const {
  const int64_t n = Get_Count();
  if (n == 0) return 0;
  // Division rounded up: 1370 entries give 8219 / 8220 + 1 = 1 record, 1371 give 8225 / 8220 + 1 =
  // 2.
  const int64_t records = (6 * n - 1) / (6 * EntriesPerRecord) + 1;
  // Four bytes of header for each record, two for the count, which is written once, and six for
  // each entry. For 1371 entries that is 8 + 2 + 8226 = 8236.
  return 4 * records + 2 + 6 * n;
}

void TExternRefList::SaveToStream(IDataStream& dataStream) const {
  const int32_t n = Get_Count();
  if (n == 0) return;
  int32_t written = 0;
  bool first = true;
  while (written < n) {
    // The split falls between entries, so none is cut in two. A full first record has 8222 bytes
    // of data with the count, a full later one 8220.
    const int32_t entries = std::min(EntriesPerRecord, n - written);
    std::vector<uint8_t> body;
    body.reserve(2 + 6 * static_cast<size_t>(entries));
    // The count covers the whole table and stands at the start of the first record alone; the
    // later ones continue with entries straight away.
    if (first) {
      body.push_back(static_cast<uint8_t>(n));
      body.push_back(static_cast<uint8_t>(n >> 8));
    }
    for (int32_t i = written; i < written + entries; ++i) {
      const TExternRef& e = FList[static_cast<size_t>(i)];
      // Each value is written as two bytes, low byte first, which also holds the marks 0xFFFE and
      // 0xFFFF.
      for (int32_t v : {static_cast<int32_t>(e.SupBook), e.FirstSheet, e.LastSheet}) {
        body.push_back(static_cast<uint8_t>(v));
        body.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    // Pieces after the first go out as CONTINUE records, which AddExternRef joins again when the
    // file is loaded.
    dataStream.WriteHeader(first ? TExternSheetRecord::RecordId : 0x003C, static_cast<uint16_t>(body.size()));
    dataStream.Write(body, static_cast<int32_t>(body.size()));
    written += entries;
    first = false;
  }
}

// ---- loading and saving

TReferences::TReferences()
    : FSupBooks(std::make_unique<TSupBookRecordList>()), FExternRefs(std::make_unique<TExternRefList>()) {}

TReferences::~TReferences() = default;

void TReferences::AddSupBook(std::unique_ptr<TSupBookRecord> record) {
  // Asked before the move, since record is null afterwards. When more than one local book is
  // added, FLocalSupBook points at the latest.
  const bool local = record->Get_IsLocal();
  FSupBooks->Add(std::move(record));
  if (local) FLocalSupBook = FSupBooks->Get_Count() - 1;
}

void TReferences::AddExternName(std::unique_ptr<TExternNameRecord> record) {
  if (FSupBooks->Get_Count() == 0) {
    FEarlyExternNames.push_back(std::move(record));
    return;
  }
  // Ownership follows from the order of the records alone, so names have to be added before the
  // next SUPBOOK is.
  FSupBooks->Get_Item(FSupBooks->Get_Count() - 1)->AddExternName(std::move(record));
}

int32_t TReferences::PlaceEarlyExternNames() {
  if (FEarlyExternNames.empty()) return 0;
  const int32_t count = FSupBooks->Get_Count();
  // owner ends up as the last add-in book found, which is a clear answer just when addins is 1;
  // the other cases are settled below.
  int32_t owner = -1, addins = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!FSupBooks->Get_Item(i)->Get_IsAddin()) continue;
    ++addins;
    owner = i;
  }
  if (addins == 0) {
    // The file leaves out the add-in SUPBOOK: the EXTERNSHEET entries that name a SUPBOOK past the
    // list must all name the next one, as the add-in book (no sheets of its own).
    bool named = false;
    // With two SUPBOOK records in the list, an entry that names position 2 with no sheets counts
    // as a match, while one that names 3, or 2 with a sheet, ends the search and cancels earlier
    // matches.
    for (int32_t xs = 0; xs < FExternRefs->Get_Count(); ++xs) {
      const TExternRef& entry = FExternRefs->Get_Item(xs);
      if (entry.SupBook < count) continue;
      if (entry.SupBook != count || entry.FirstSheet != TExternRefList::BookItself ||
          entry.LastSheet != TExternRefList::BookItself) {
        named = false;
        break;
      }
      named = true;
    }
    if (named) {
      // The new book lands at position count, the very one those entries already name, so they
      // need no change.
      AddSupBook(TSupBookRecord::CreateAddin());
      owner = count;
    }
  } else if (addins > 1 || FSupBooks->Get_Item(owner)->ExternNames().Get_Count() > 0) {
    // With several add-in books there is no telling which one is meant. In a book that has names
    // already, the early ones would end up behind names that the file lists after them, and names
    // are found by position.
    owner = -1;
  }
  if (owner < 0)
    throw EXlsReadError(XlsErr::ErrExcelInvalid, XlsMessages::GetString(XlsErr::ErrExcelInvalid),
                        u"no single add-in SUPBOOK of the workbook can own them", u"EXTERNNAME records before any SUPBOOK");
  TSupBookRecord& book = *FSupBooks->Get_Item(owner);
  // The order of the file is kept, because a name is referred to by its position in the book.
  for (std::unique_ptr<TExternNameRecord>& name : FEarlyExternNames) book.AddExternName(std::move(name));
  // The pointers left behind are null after the move. Emptying the list also makes a second call
  // return 0.
  FEarlyExternNames.clear();
  return book.ExternNames().Get_Count();
}

void TReferences::AddCachedCells(std::unique_ptr<TBaseRecord> record) {
  if (FSupBooks->Get_Count() == 0) return;
  // A cached row whose values run past its record makes the file invalid.
  if (const auto* raw = dynamic_cast<const TxBaseRecord*>(record.get()); raw && raw->Get_GetId() == 0x005A)
    TSupBookRecord::ReadCrn(raw->Data, 0, nullptr);
  FSupBooks->Get_Item(FSupBooks->Get_Count() - 1)->AddCachedCells(std::move(record));
}

void TReferences::AddExternRef(const TxBaseRecord& externSheet) {
  // The pieces are joined before anything is parsed, so an entry that starts in one record and
  // ends in its CONTINUE record is read whole.
  std::vector<uint8_t> bytes = externSheet.Data;
  for (const TxBaseRecord* piece = externSheet.Continue.get(); piece; piece = piece->Continue.get())
    bytes.insert(bytes.end(), piece->Data.begin(), piece->Data.end());
  if (bytes.size() < 2) XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, u"it has no count of references");
  const size_t n = SafeWord(bytes, 0);
  // Three entries need 2 + 18 = 20 bytes. Bytes beyond what the count asks for are ignored.
  if (2 + 6 * n > bytes.size())
    XlsMessages::ThrowReadError(XlsErr::ErrExcelInvalid, u"its " + Convert::ToString(static_cast<int64_t>(n)) +
                                                             u" references run past the record");
  for (size_t i = 0; i < n; ++i) {
    const size_t p = 2 + 6 * i;
    // The SUPBOOK position is taken as it stands, even past the list, since PlaceEarlyExternNames
    // relies on seeing such entries and FormulaReferenceFault reports them.
    FExternRefs->Add(TExternRef{static_cast<uint16_t>(SafeWord(bytes, p)), static_cast<int32_t>(SafeWord(bytes, p + 2)),
                                static_cast<int32_t>(SafeWord(bytes, p + 4))});
  }
}

int64_t TReferences::TotalSize() const {
  int64_t size = FSupBooks->TotalSize();
  // The same condition as in SaveToStream; the two must change together, or the size announced
  // would differ from the bytes written.
  if (FSupBooks->Get_Count() > 0) size += FExternRefs->TotalSize();
  return size;
}

void TReferences::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  FSupBooks->SaveToStream(dataStream, saveData);
  if (FSupBooks->Get_Count() > 0) FExternRefs->SaveToStream(dataStream);
}

// Although the method is const, the record it returns can be changed: EnsureExternAddin and
// EnsureExternName add names through it.
TSupBookRecord& TReferences::GetSupBookRecord(int32_t sb) const {
  if (sb < 0 || sb >= FSupBooks->Get_Count()) ThrowIndex(sb, u"idx", FSupBooks->Get_Count());
  return *FSupBooks->Get_Item(sb);
}

void TReferences::CheckExternSheet(int32_t xs) const {
  if (xs < 0 || xs >= FExternRefs->Get_Count()) ThrowIndex(xs, u"Sheet Reference", FExternRefs->Get_Count());
}

// The result points into the vector of entries, so adding an entry can leave it dangling.
// CopySheet and CopyExternName hold a copy while they add.
const TExternRef& TReferences::GetExternRef(int32_t xs) const {
  CheckExternSheet(xs);
  return FExternRefs->Get_Item(xs);
}

TSupBookRecord& TReferences::EntryBook(const TExternRef& entry) const { return GetSupBookRecord(entry.SupBook); }

// Reports the first fault in token order. It lets a damaged formula be described in words, where
// GetExternRef would raise an error.
std::u16string TReferences::FormulaReferenceFault(const TParsedTokenList& tokens) const {
  const int32_t refs = FExternRefs->Get_Count();
  const int32_t books = FSupBooks->Get_Count();
  for (int32_t t = 0; t < tokens.Count(); ++t) {
    const int32_t xs = tokens.GetToken(t)->Get_ExternSheet();
    // A negative value marks a token without an external reference.
    if (xs < 0) continue;
    // Tested before the entry is fetched, because Get_Item throws for an index past the list.
    if (xs >= refs)
      return u"refers to external reference " + Convert::ToString(int64_t{xs}) + u", and the workbook has " +
             Convert::ToString(int64_t{refs});
    const int32_t sb = FExternRefs->Get_Item(xs).SupBook;
    if (sb >= books)
      return u"refers to external reference " + Convert::ToString(int64_t{xs}) + u", which names SUPBOOK " +
             Convert::ToString(int64_t{sb}) + u", and the workbook has " + Convert::ToString(int64_t{books});
  }
  return {};
}

// ---- queries

bool TReferences::IsLocal(int32_t sb) const {
  // A negative position stands for this workbook; GetName and GetSheetFromName pass -1 for a
  // formula name that has no EXTERNSHEET index.
  if (sb < 0) return true;
  if (sb >= FSupBooks->Get_Count()) return false;
  return FSupBooks->Get_Item(sb)->Get_IsLocal();
}

bool TReferences::IsAddin(int32_t sb) const {
  if (sb < 0 || sb >= FSupBooks->Get_Count()) return false;
  return FSupBooks->Get_Item(sb)->Get_IsAddin();
}

std::u16string TReferences::BookName(int32_t sb) const {
  if (sb < 0 || sb >= FSupBooks->Get_Count()) return {};
  return FSupBooks->Get_Item(sb)->BookName();
}

bool TReferences::IsLocalSheet(int32_t xs) const { return IsLocal(GetExternRef(xs).SupBook); }

bool TReferences::IsAddinSheet(int32_t xs) const {
  // The range test comes first, so an index outside the list gives false here, where IsLocalSheet
  // raises an error.
  return xs >= 0 && xs < FExternRefs->Get_Count() && IsAddin(GetExternRef(xs).SupBook);
}

int32_t TReferences::GetSupBook(int32_t xs) const {
  // Both values mean that there is no entry. Passed on to IsLocal, the -1 returned here counts as
  // this workbook.
  if (xs == TExternRefList::DeletedSheet || xs == -1) return -1;
  return GetExternRef(xs).SupBook;
}

int32_t TReferences::GetJustOneSheet(int32_t xs) const {
  if (xs == TExternRefList::DeletedSheet || xs == -1) return -1;
  const TExternRef& entry = GetExternRef(xs);
  // An entry whose two ends carry the same mark passes this test too, so the result can be 65534
  // for the book itself or 65535 for a deleted sheet, as well as a position.
  if (IsLocal(entry.SupBook) && entry.FirstSheet == entry.LastSheet) return entry.FirstSheet;
  return -1;
}

TSheetRange TReferences::GetAllSheets(int32_t xs) const {
  const TExternRef& entry = GetExternRef(xs);
  if (IsLocal(entry.SupBook)) return TSheetRange::Create(entry.FirstSheet, entry.LastSheet);
  // An empty range, with the last sheet before the first, since sheets of another book are not
  // positions in this one.
  return TSheetRange::Create(0, -1);
}

void TReferences::GetSheetsFromExternSheet(int32_t xs, int32_t& firstSheet, int32_t& lastSheet, bool& externalBook,
                                           std::u16string& bookName) const {
  const TExternRef& entry = GetExternRef(xs);
  firstSheet = entry.FirstSheet;
  lastSheet = entry.LastSheet;
  // A SUPBOOK position past the list comes out as an external book with an empty name.
  // GetSheetNames raises an error for the same entry.
  externalBook = !IsLocal(entry.SupBook);
  bookName = BookName(entry.SupBook);
}

void TReferences::GetSheetNames(int32_t xs, const TWorkbookGlobals* globals, std::u16string& firstName,
                                std::u16string& lastName) const {
  const TExternRef& entry = GetExternRef(xs);
  const TSupBookRecord& book = EntryBook(entry);
  firstName = book.SheetName(entry.FirstSheet, globals);
  lastName = book.SheetName(entry.LastSheet, globals);
}

std::u16string TReferences::GetSheetName(int32_t xs, const TWorkbookGlobals* globals, bool nameForm,
                                         bool keepBookNames, bool xlsxForm) const {
  const TExternRef& entry = GetExternRef(xs);
  if (xlsxForm && nameForm && entry.FirstSheet == TExternRefList::BookItself &&
      entry.LastSheet == TExternRefList::BookItself)
    return u"!";
  const TSupBookRecord& book = EntryBook(entry);
  // Sheets of this workbook that are gone print as the error alone ("#REF!A1"): quoted, the text
  // would read as a sheet named "#REF!".
  if (book.Get_IsLocal() && (LocalSheetGone(entry.FirstSheet, globals) || LocalSheetGone(entry.LastSheet, globals)))
    return std::u16string(TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrRef));
  // An entry of the book itself names no sheet.
  std::u16string sheetText;
  if (entry.FirstSheet != TExternRefList::BookItself) {
    sheetText = book.SheetName(entry.FirstSheet, globals);
    if (entry.LastSheet != entry.FirstSheet) sheetText += u":" + book.SheetName(entry.LastSheet, globals);
  }
  // In this mode another book is written as a number in brackets, not by its name.
  const bool xlsxNumbering = xlsxForm && !keepBookNames;
  std::u16string bookPart;
  if (book.Get_IsLocal()) {
    // Names of the workbook itself are written bare, also in a package.
  } else if (book.Get_IsAddin() && xlsxNumbering) {
    // Add-in functions carry no book.
  } else if (xlsxNumbering) {
    // The number starts at 1 and leaves out the books ahead that NeedsSavingXlsx turns down. For
    // position 2, with one of the two books before it left out, it goes from 3 to 2 and gives
    // "[2]".
    int32_t n = entry.SupBook + 1;
    const int32_t before = std::min<int32_t>(entry.SupBook, FSupBooks->Get_Count());
    for (int32_t i = 0; i < before; ++i)
      if (!FSupBooks->Get_Item(i)->NeedsSavingXlsx()) --n;
    bookPart = u"[" + IntToString(n) + u"]";
  } else {
    bookPart = book.BookName();
    if (!sheetText.empty()) {
      // The brackets enclose the file name without its folder: C:\Data\Book.xls with sheet Jan
      // becomes C:\Data\[Book.xls]Jan. Without a backslash the bracket opens at the start, and
      // without a sheet there are no brackets.
      const size_t slash = bookPart.find_last_of(u'\\');
      bookPart.insert(slash == std::u16string::npos ? 0 : slash + 1, u"[");
      bookPart += u"]";
    }
  }
  const std::u16string text = bookPart + sheetText;
  // Reached with nothing to show by an entry of this workbook itself, for instance; a lone "!"
  // would be wrong there.
  if (text.empty()) return {};
  // Book and sheet are quoted as one text, so one pair of quotes covers both.
  return TCellAddress::QuoteSheet(text) + u"!";
}

std::u16string TReferences::GetName(int32_t xs, int32_t nameIndex, const TWorkbookGlobals* globals,
                                    bool forXlsx) const {
  const int32_t sb = xs < 0 ? -1 : GetExternRef(xs).SupBook;
  if (IsLocal(sb)) {
    // Missing globals or names count as an empty list, so the check below raises the range error
    // before a null pointer is used.
    const int32_t count = globals && globals->Names ? globals->Names->Get_Count() : 0;
    if (nameIndex < 0 || nameIndex >= count) ThrowIndex(nameIndex, u"NameIndex", count);
    std::u16string text = globals->Names->Get_Item(nameIndex)->Get_Name();
    if (forXlsx) text = TXlsNamedRange::GetXlsxInternal(text);
    return NameAsText(text);
  }
  const TSupBookRecord& book = GetSupBookRecord(sb);
  const int32_t count = book.ExternNames().Get_Count();
  if (nameIndex < 0 || nameIndex >= count) ThrowIndex(nameIndex, u"NameIndex", count);
  return NameAsText(book.ExternNames().Get_Item(nameIndex)->Get_Name());
}

std::u16string TReferences::GetSheetFromName(int32_t xs, int32_t nameIndex, const TWorkbookGlobals* globals) const {
  const int32_t sb = xs < 0 ? -1 : GetExternRef(xs).SupBook;
  if (IsLocal(sb)) {
    const int32_t count = globals && globals->Names ? globals->Names->Get_Count() : 0;
    if (nameIndex < 0 || nameIndex >= count) ThrowIndex(nameIndex, u"NameIndex", count);
    const int32_t scope = globals->Names->Get_Item(nameIndex)->Get_ScopeSheet();
    // A name without a valid sheet as its scope gives an empty text, not an error.
    if (scope < 0 || scope >= TExternRefList::BookItself || scope >= globals->Get_SheetCount()) return {};
    return globals->GetSheetName(scope);
  }
  const TSupBookRecord& book = GetSupBookRecord(sb);
  const int32_t count = book.ExternNames().Get_Count();
  if (nameIndex < 0 || nameIndex >= count) ThrowIndex(nameIndex, u"NameIndex", count);
  // External names store their sheet starting at 1, with 0 for the book as a whole, as
  // EnsureExternName writes it. Sheet 3 becomes position 2, and the book becomes -1, which gives
  // an empty text.
  const int32_t sheet = book.ExternNames().Get_Item(nameIndex)->Get_SheetIndexInOtherFile() - 1;
  if (sheet < 0) return {};
  return book.SheetName(sheet, globals);
}

void TReferences::GetExternName(int32_t xs, int32_t nameIndex, std::u16string& bookName, int32_t& sheetIndex,
                                std::u16string& name) const {
  const TSupBookRecord& book = EntryBook(GetExternRef(xs));
  const int32_t count = book.ExternNames().Get_Count();
  // Here the index starts at 1, unlike in GetName, so 0 is refused and count itself is allowed.
  if (nameIndex < 1 || nameIndex > count) ThrowIndex(nameIndex, u"NameIndex", count + 1);
  const TExternNameRecord& record = *book.ExternNames().Get_Item(nameIndex - 1);
  bookName = book.BookName();
  // Handed over as stored, starting at 1 and with 0 for the book; it is not a position to pass to
  // SheetName.
  sheetIndex = record.Get_SheetIndexInOtherFile();
  name = record.Get_Name();
}

int32_t TReferences::FindExternSheet(int32_t sb, int32_t firstSheet, int32_t lastSheet) const {
  for (int32_t i = 0; i < FExternRefs->Get_Count(); ++i) {
    const TExternRef& e = FExternRefs->Get_Item(i);
    // All three values must agree, and the first match wins when a file holds the same entry
    // twice.
    if (e.SupBook == sb && e.FirstSheet == firstSheet && e.LastSheet == lastSheet) return i;
  }
  return -1;
}

// Compares the raw bytes of the records, so two names spelled alike that differ elsewhere in their
// data count as different.
int32_t TReferences::FindExternName(int32_t sb, const TExternNameRecord& record) const {
  const TExternNameRecordList& names = GetSupBookRecord(sb).ExternNames();
  for (int32_t i = 0; i < names.Get_Count(); ++i)
    if (names.Get_Item(i)->Data == record.Data) return i;
  return -1;
}

// ---- finding or adding entries

int32_t TReferences::FindOrAdd(int32_t sb, int32_t firstSheet, int32_t lastSheet) {
  const int32_t found = FindExternSheet(sb, firstSheet, lastSheet);
  if (found >= 0) return found;
  // Added at the end, so indexes already stored in formulas stay right. The SUPBOOK position has
  // to fit in 16 bits.
  FExternRefs->Add(TExternRef{static_cast<uint16_t>(sb), firstSheet, lastSheet});
  return FExternRefs->Get_Count() - 1;
}

void TReferences::EnsureLocalSupBook(int32_t sheetCount) {
  // An existing local book is kept as it is; sheetCount matters just when one has to be created.
  if (FLocalSupBook >= 0) return;
  AddSupBook(std::make_unique<TSupBookRecord>(sheetCount));
}

int32_t TReferences::AddSheet(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet) {
  // Without a local book there can be no entry to find, and the search would run with -1 as the
  // SUPBOOK position.
  if (FLocalSupBook >= 0) {
    const int32_t found = FindExternSheet(FLocalSupBook, firstSheet, lastSheet);
    if (found >= 0) return found;
  }
  EnsureLocalSupBook(sheetCount);
  return FindOrAdd(FLocalSupBook, firstSheet, lastSheet);
}

int32_t TReferences::EnsureSupBook(std::u16string_view fileName, std::u16string_view firstSheetName,
                                   std::u16string_view lastSheetName, int32_t& firstSheet, int32_t& lastSheet) {
  for (int32_t i = 0; i < FSupBooks->Get_Count(); ++i) {
    TSupBookRecord& book = *FSupBooks->Get_Item(i);
    // File names are compared without regard to case, so Book.xls and BOOK.XLS share one SUPBOOK.
    // The add-in book and this workbook are passed over whatever their names.
    if (book.Get_IsAddin() || book.Get_IsLocal() || !EqualsNoCase(book.BookName(), fileName)) continue;
    firstSheet = book.EnsureExternalSheet(firstSheetName);
    lastSheet = book.EnsureExternalSheet(lastSheetName);
    return i;
  }
  auto book = TSupBookRecord::CreateExternalRef(fileName, firstSheetName);
  // The sheet positions are fetched while book still owns the record; AddSupBook takes it over
  // below.
  firstSheet = book->EnsureExternalSheet(firstSheetName);
  lastSheet = book->EnsureExternalSheet(lastSheetName);
  AddSupBook(std::move(book));
  return FSupBooks->Get_Count() - 1;
}

int32_t TReferences::AddSheetFromExternalFile(std::u16string_view fileName, std::u16string_view firstSheetName,
                                              std::u16string_view lastSheetName) {
  int32_t first = 0, last = 0;
  const int32_t sb = EnsureSupBook(fileName, firstSheetName, lastSheetName, first, last);
  return FindOrAdd(sb, first, last);
}

int32_t TReferences::AddSheetFromXlsxFile(bool raiseErrors, int32_t sb, std::u16string_view firstSheetName,
                                          std::u16string_view lastSheetName) {
  if (sb < 0 || sb >= FSupBooks->Get_Count()) {
    if (raiseErrors) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    return -1;
  }
  TSupBookRecord& book = *FSupBooks->Get_Item(sb);
  const int32_t first = book.EnsureExternalSheet(firstSheetName);
  const int32_t last = book.EnsureExternalSheet(lastSheetName);
  return FindOrAdd(sb, first, last);
}

int32_t TReferences::EnsureAddinSupBook() {
  for (int32_t i = 0; i < FSupBooks->Get_Count(); ++i)
    if (FSupBooks->Get_Item(i)->Get_IsAddin()) return i;
  AddSupBook(TSupBookRecord::CreateAddin());
  return FSupBooks->Get_Count() - 1;
}

// Returns the position of the function in the name list of the book, starting at 0. GetExternName
// and CopyExternName expect it starting at 1, so a caller has to add one in between.
int32_t TReferences::EnsureExternAddin(int32_t sb, std::u16string_view functionName) {
  TExternNameRecordList& names = GetSupBookRecord(sb).ExternNames();
  for (int32_t i = 0; i < names.Get_Count(); ++i)
    if (EqualsNoCase(names.Get_Item(i)->Get_Name(), functionName)) return i;
  // Changed to capitals before the prefixes are tested, so any spelling of them is recognised:
  // "_xlfn._xlws.sort" becomes "_XLFN._XLWS.SORT" and then "_xlfn._xlws.SORT".
  std::u16string name = String_ToUpperInvariant(functionName);
  // The prefixes of a newer function the application knows are written as it writes them:
  // "_xlfn.", and "_xlws." after it for a worksheet-only function ("_xlfn._xlws.SORT").
  if (name.starts_with(u"_XLFN.")) {
    name.replace(0, 6, FutureFunctionPrefix);
    // Looks right behind the first prefix, which works because its replacement is six characters
    // long too.
    if (name.compare(6, 6, u"_XLWS.") == 0) name.replace(6, 6, u"_xlws.");
  }
  names.Add(TExternNameRecord::CreateAddin(std::move(name)));
  return names.Get_Count() - 1;
}

void TReferences::AddAddinExternalName(std::u16string_view functionName, int32_t& externSheet, int32_t& nameIndex) {
  const int32_t sb = EnsureAddinSupBook();
  nameIndex = EnsureExternAddin(sb, functionName);
  // Add-in functions belong to no sheet, so one entry with the book mark at both ends serves every
  // function of that book.
  externSheet = FindOrAdd(sb, TExternRefList::BookItself, TExternRefList::BookItself);
}

int32_t TReferences::EnsureExternName(int32_t xs, std::u16string_view name) {
  const TExternRef& entry = GetExternRef(xs);
  // From positions starting at 0 to the form external names store, which starts at 1: sheet 0
  // becomes 1.
  int32_t first = entry.FirstSheet + 1;
  const int32_t last = entry.LastSheet + 1;
  // A name belongs to one sheet or to the book: an entry spanning sheets, or the add-in book, is
  // not a place for one.
  if (first != last || IsAddin(entry.SupBook))
    TVevMessages::ThrowException(VevErr::ParameterInvalid, {std::u16string(u"externSheet"), xs});
  // The mark for the book itself has become 65535 through the addition; names of the whole book
  // are stored with 0.
  if (first == TExternRefList::BookItself + 1) first = 0;
  TExternNameRecordList& names = EntryBook(entry).ExternNames();
  for (int32_t i = 0; i < names.Get_Count(); ++i) {
    const TExternNameRecord& record = *names.Get_Item(i);
    // The same name may exist once for each sheet and once for the book, so both the sheet and the
    // text have to agree.
    if (record.Get_SheetIndexInOtherFile() == first && EqualsNoCase(record.Get_Name(), name)) return i;
  }
  names.Add(TExternNameRecord::CreateExternName(first, String_ToUpperInvariant(name)));
  return names.Get_Count() - 1;
}

// ---- copying between workbooks

int32_t TReferences::CopySheet(int32_t xs, const TSheetInfo& context) {
  // Values that name no entry are the same in each workbook and need no translation.
  if (xs < 0 || xs >= TExternRefList::DeletedSheet) return xs;
  const TReferences* source = context.Get_SourceReferences();
  if (!source || !context.SourceGlobals || !context.DestGlobals) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // A copy, as the calls below may add entries to a list that a reference would point into.
  const TExternRef entry = source->GetExternRef(xs);
  const int32_t destSheetCount = context.DestGlobals->Get_SheetCount();
  // The sheets of another book keep their positions, since the SUPBOOK found or copied has the
  // same data as the source.
  if (!source->IsLocal(entry.SupBook)) return FindOrAdd(CopySupBook(context, entry), entry.FirstSheet, entry.LastSheet);

  // A formula that refers to its own sheet follows it to the destination, whatever that sheet is
  // called there.
  if (entry.FirstSheet == context.SourceFormulaSheet && entry.LastSheet == context.SourceFormulaSheet)
    return AddSheet(destSheetCount, context.DestFormulaSheet);
  const int32_t lo = std::min(entry.FirstSheet, entry.LastSheet);
  const int32_t hi = std::max(entry.FirstSheet, entry.LastSheet);
  const TWorkbookGlobals& src = *context.SourceGlobals;
  const TWorkbookGlobals& dst = *context.DestGlobals;
  // The marks for the book itself and for a deleted sheet lie past the last sheet, so they end
  // here with -1 as well.
  if (lo < 0 || hi >= src.Get_SheetCount()) return -1;
  const std::u16string firstName = src.GetSheetName(lo);
  int32_t j = -1;
  for (int32_t k = 0; k < destSheetCount; ++k)
    if (dst.GetSheetName(k) == firstName) {
      j = k;
      break;
    }
  // The whole span has to exist under the same names and in the same order. With Jan, Feb and Mar
  // in the source and Jan at position 4 here, Feb must be at 5 and Mar at 6; otherwise the result
  // is -1.
  if (j < 0 || j + (hi - lo) >= destSheetCount) return -1;
  for (int32_t k = 1; k <= hi - lo; ++k)
    if (src.GetSheetName(lo + k) != dst.GetSheetName(j + k)) return -1;
  return AddSheet(destSheetCount, j, j + hi - lo);
}

int32_t TReferences::CopySupBook(const TSheetInfo& context, const TExternRef& sourceEntry) {
  const TReferences* source = context.Get_SourceReferences();
  if (!source) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const TSupBookRecord& book = source->GetSupBookRecord(sourceEntry.SupBook);
  // Books count as the same when their record bytes are equal, so copying many formulas that use
  // one book adds it once.
  for (int32_t i = 0; i < FSupBooks->Get_Count(); ++i)
    if (FSupBooks->Get_Item(i)->Data == book.Data) return i;
  std::unique_ptr<TBaseRecord> copy = book.DoCopyTo(nullptr);
  // The copy comes back as the base type. release hands over ownership, so that one pointer alone
  // owns the record after the cast.
  AddSupBook(std::unique_ptr<TSupBookRecord>(static_cast<TSupBookRecord*>(copy.release())));
  return FSupBooks->Get_Count() - 1;
}

int32_t TReferences::CopyExternName(int32_t xs, int32_t& nameIndex, const TSheetInfo& context) {
  const TReferences* source = context.Get_SourceReferences();
  if (!source) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const TExternRef entry = source->GetExternRef(xs);
  const TExternNameRecordList& sourceNames = source->GetSupBookRecord(entry.SupBook).ExternNames();
  // Checked before anything is added, so a wrong index leaves this workbook unchanged.
  if (nameIndex < 1 || nameIndex > sourceNames.Get_Count())
    ThrowIndex(nameIndex, u"NameIndex", sourceNames.Get_Count() + 1);
  const TExternNameRecord& sourceName = *sourceNames.Get_Item(nameIndex - 1);
  // nameIndex starts at 1 on the way in and on the way out, but it counts within one book, so the
  // book here has to be settled before the name is looked up.
  const int32_t sb = CopySupBook(context, entry);
  const int32_t found = FindExternName(sb, sourceName);
  if (found >= 0) {
    // FindExternName counts from 0.
    nameIndex = found + 1;
  } else {
    TExternNameRecordList& names = FSupBooks->Get_Item(sb)->ExternNames();
    std::unique_ptr<TBaseRecord> copy = sourceName.DoCopyTo(nullptr);
    names.Add(std::unique_ptr<TExternNameRecord>(static_cast<TExternNameRecord*>(copy.release())));
    // The new name is the last, so the count is its index starting at 1.
    nameIndex = names.Get_Count();
  }
  return FindOrAdd(sb, entry.FirstSheet, entry.LastSheet);
}

// ---- sheets

void TReferences::InsertSheets(int32_t firstSheet, int32_t count) {
  // The entries go first: if a sheet would move past the limit, the error is raised while the
  // local SUPBOOK still has its old number of sheets.
  FExternRefs->InsertSheets(firstSheet, count, *FSupBooks);
  if (FLocalSupBook >= 0) FSupBooks->Get_Item(FLocalSupBook)->InsertSheets(count);
}

} // namespace sarvex
