// The reference table: SUPBOOK list and EXTERNSHEET entries, their lookups, the entries found or
// added for formulas, sheet insertion and deletion, and the table as written.
#include <gtest/gtest.h>

#include "../core/ErrorOf.h"
#include "../records/RecordingStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/References.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;
using sarvex::test::ErrorOf;
using sarvex::test::XlsErrorOf;

namespace {

// Each test that saves through here also checks TotalSize against the bytes really written, so the
// computed size and the writer have to change together.
std::vector<uint8_t> Save(const TReferences& refs) {
  TRecordingStream out;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  refs.SaveToStream(out, saveData);
  EXPECT_EQ(refs.TotalSize(), static_cast<int64_t>(out.Bytes.size()));
  return out.Bytes;
}

// Builds an EXTERNSHEET body: a 16-bit count, then three 16-bit words per entry (SUPBOOK, first
// sheet, last sheet), low byte first. The count follows from the entries unless stated is 0 or
// more, which lets a test declare more than the body holds: one entry with stated 2 gives 8 bytes
// where 14 would be needed.
TExternSheetRecord ExternSheet(const std::vector<std::array<uint16_t, 3>>& entries, int32_t stated = -1) {
  std::vector<uint8_t> body;
  const int32_t n = stated >= 0 ? stated : static_cast<int32_t>(entries.size());
  body.push_back(static_cast<uint8_t>(n));
  body.push_back(static_cast<uint8_t>(n >> 8));
  for (const auto& e : entries)
    for (uint16_t v : e) {
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
  return TExternSheetRecord(0x0017, std::move(body));
}

TExternRef Entry(const TReferences& refs, int32_t xs) { return refs.GetExternRef(xs); }

} // namespace

TEST(References, AnEmptyTableWritesNothing) {
  TReferences refs;
  EXPECT_EQ(refs.TotalSize(), 0);
  EXPECT_TRUE(Save(refs).empty());
  // Entries without any SUPBOOK are not written either.
  refs.AddExternRef(ExternSheet({{0, 0, 0}}));
  EXPECT_TRUE(Save(refs).empty());
}

TEST(References, LargeTablesAreSplitIntoContinueRecords) {
  // The counts sit on the record limits: 1370 entries fill the first record with 2 + 6 * 1370 =
  // 8222 bytes, 1371 needs a CONTINUE for one entry, and 2741 = 2 * 1370 + 1 needs a second
  // CONTINUE.
  for (int32_t n : {1, 1370, 1371, 2741}) {
    TReferences refs;
    // Remainder and quotient of i make each pair different. A repeated pair would return the entry
    // already there, and the table would end up with fewer than n entries.
    for (int32_t i = 0; i < n; ++i) refs.AddSheet(3, i % 3, i / 3);
    ASSERT_EQ(refs.Get_ExternRefsCount(), n);
    const std::vector<uint8_t> bytes = Save(refs);
    const size_t supBook = 8;
    size_t pos = supBook;
    std::vector<std::pair<int, int>> records;
    while (pos + 4 <= bytes.size()) {
      const int id = bytes[pos] | (bytes[pos + 1] << 8), len = bytes[pos + 2] | (bytes[pos + 3] << 8);
      records.emplace_back(id, len);
      pos += 4 + static_cast<size_t>(len);
    }
    // Rounds up 6 * n bytes of entries over 8220 per record: 8220 bytes give 8219 / 8220 + 1 = 1
    // record, 8226 bytes give 2. The count word is left out because only the first record carries
    // it, on top of its 8220.
    const int32_t count = (6 * n - 1) / 8220 + 1;
    ASSERT_EQ(static_cast<int32_t>(records.size()), count) << n;
    EXPECT_EQ(records[0].first, 0x0017);
    EXPECT_EQ(records[0].second, 2 + 6 * std::min(n, 1370));
    if (count > 1) EXPECT_EQ(records[1], (std::pair<int, int>{0x003C, 6 * std::min(n - 1370, 1370)}));
    EXPECT_EQ(refs.TotalSize() - static_cast<int64_t>(supBook), 4 * count + 2 + 6 * n);
    // The entries read back across the continuation pieces.
    TReferences back;
    std::vector<uint8_t> body(bytes.begin() + supBook + 4, bytes.begin() + supBook + 4 + records[0].second);
    TExternSheetRecord record(0x0017, body);
    size_t p = supBook + 4 + records[0].second;
    // Each piece hangs on the one before it, not on the EXTERNSHEET record itself. Ownership moves
    // into AddContinue, so the next tail is fetched from Continue afterwards.
    TxBaseRecord* tail = &record;
    for (size_t r = 1; r < records.size(); ++r) {
      std::vector<uint8_t> piece(bytes.begin() + p + 4, bytes.begin() + p + 4 + records[r].second);
      tail->AddContinue(std::make_unique<TContinueRecord>(0x003C, piece));
      tail = tail->Continue.get();
      p += 4 + records[r].second;
    }
    back.AddExternRef(record);
    ASSERT_EQ(back.Get_ExternRefsCount(), n);
    EXPECT_EQ(Entry(back, n - 1), Entry(refs, n - 1));
  }
  TReferences refs;
  for (int32_t i = 0; i < 1371; ++i) refs.AddSheet(3, i, i);
  // 8236 is 4 + 8222 for the full record plus 4 + 6 for the continuation with the last entry.
  EXPECT_EQ(refs.TotalSize(), 8 + 8236);
}

TEST(References, EntriesAreFoundBeforeTheyAreAdded) {
  TReferences refs;
  const int32_t a = refs.AddSheet(5, 2);
  EXPECT_EQ(refs.AddSheet(5, 2), a);
  EXPECT_EQ(refs.Get_SupBookCount(), 1);
  EXPECT_EQ(refs.GetSupBookRecord(0).Data, (std::vector<uint8_t>{5, 0, 1, 4}));
  EXPECT_EQ(refs.AddSheet(5, 1, 3), 1);
  EXPECT_TRUE(refs.IsLocalSheet(a));
  EXPECT_EQ(refs.GetJustOneSheet(a), 2);
  EXPECT_EQ(refs.GetJustOneSheet(1), -1);
  EXPECT_EQ(refs.GetJustOneSheet(0xFFFF), -1);
  EXPECT_EQ(refs.GetAllSheets(1), TSheetRange::Create(1, 3));
  // 7 is past both tables here. These lookups then answer false or an empty name, whereas
  // IsLocalSheet throws for an index outside the entries.
  EXPECT_TRUE(refs.IsLocal(-1));
  EXPECT_FALSE(refs.IsLocal(7));
  EXPECT_FALSE(refs.IsAddin(7));
  EXPECT_EQ(refs.BookName(7), u"");

  int32_t first = 0, last = 0;
  // Makes sure that both the book and its sheets exist and reports the sheets' positions within
  // that book: Jan and Mar are the first two it is given, so they get 0 and 1.
  const int32_t sb = refs.EnsureSupBook(u"C:\\Data\\Book.xls", u"Jan", u"Mar", first, last);
  EXPECT_EQ(sb, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(refs.EnsureSupBook(u"c:\\data\\BOOK.xls", u"jan", u"MAR", first, last), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(refs.GetSupBookRecord(1).SheetCount(), 2);
  const int32_t ext = refs.AddSheetFromExternalFile(u"C:\\Data\\Book.xls", u"Jan", u"Jan");
  EXPECT_EQ(refs.AddSheetFromExternalFile(u"C:\\Data\\Book.xls", u"JAN", u"jan"), ext);
  EXPECT_FALSE(refs.IsLocalSheet(ext));
  EXPECT_EQ(refs.GetAllSheets(ext), TSheetRange::Create(0, -1));
  EXPECT_EQ(refs.GetJustOneSheet(ext), -1);
  bool external = false;
  std::u16string book;
  refs.GetSheetsFromExternSheet(ext, first, last, external, book);
  EXPECT_TRUE(external);
  EXPECT_EQ(book, u"C:\\Data\\Book.xls");

  // No book has number 9. The first argument picks between the two ways of refusing it: false
  // returns -1, true throws.
  EXPECT_EQ(refs.AddSheetFromXlsxFile(false, 9, u"A", u"A"), -1);
  EXPECT_EQ(XlsErrorOf([&] { refs.AddSheetFromXlsxFile(true, 9, u"A", u"A"); }), XlsErr::ErrExcelInvalid);
  const int32_t feb = refs.AddSheetFromXlsxFile(false, 1, u"Feb", u"Feb");
  EXPECT_EQ(feb, refs.Get_ExternRefsCount() - 1);
  EXPECT_EQ(refs.GetSupBookRecord(1).SheetCount(), 3);
}

TEST(References, AddinAndExternalNamesAreEnsuredOnce) {
  TReferences refs;
  int32_t xs = 0, index = 0;
  // Creates the add-in SUPBOOK, its entry and the name in one call. The entry has 0xFFFE in place
  // of sheet numbers, and the name is kept in upper case; myFunc and MYFUNC share index 0.
  refs.AddAddinExternalName(u"myFunc", xs, index);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(refs.IsAddinSheet(xs));
  EXPECT_EQ(Entry(refs, xs), (TExternRef{0, 0xFFFE, 0xFFFE}));
  EXPECT_EQ(refs.GetSupBookRecord(0).ExternNames().Get_Item(0)->Get_Name(), u"MYFUNC");
  int32_t xs2 = 0, index2 = 0;
  refs.AddAddinExternalName(u"MYFUNC", xs2, index2);
  EXPECT_EQ(xs2, xs);
  EXPECT_EQ(index2, 0);
  refs.AddAddinExternalName(u"other", xs2, index2);
  EXPECT_EQ(index2, 1);
  EXPECT_EQ(refs.Get_SupBookCount(), 1);

  // Empty sheet names refer to the book as a whole: the entry gets 0xFFFE for its sheet, and a
  // name made through it gets sheet index 0.
  const int32_t book = refs.AddSheetFromExternalFile(u"C:\\b.xls", u"", u"");
  EXPECT_EQ(Entry(refs, book).FirstSheet, 0xFFFE);
  EXPECT_EQ(refs.EnsureExternName(book, u"rate"), 0);
  const TExternNameRecord& rate = *refs.GetSupBookRecord(1).ExternNames().Get_Item(0);
  EXPECT_EQ(rate.Get_Name(), u"RATE");
  EXPECT_EQ(rate.Get_SheetIndexInOtherFile(), 0);
  EXPECT_EQ(refs.EnsureExternName(book, u"Rate"), 0);
  std::u16string bookName, name;
  int32_t sheetIndex = -1;
  // The name number is 1-based here, as against the 0-based index EnsureExternName returns: name 1
  // is the one at index 0.
  refs.GetExternName(book, 1, bookName, sheetIndex, name);
  EXPECT_EQ(bookName, u"C:\\b.xls");
  EXPECT_EQ(sheetIndex, 0);
  EXPECT_EQ(name, u"RATE");
  EXPECT_EQ(refs.FindExternName(1, rate), 0);
  // Names of one sheet carry its 1-based position; entries of several sheets or of the add-in
  // book take no names: the entry is an invalid argument.
  const int32_t sheet = refs.AddSheetFromExternalFile(u"C:\\b.xls", u"S", u"S");
  // The book already has RATE at index 0, but for sheet index 0. A name is the same only if its
  // sheet matches too, so sheet S gets a RATE of its own.
  EXPECT_EQ(refs.EnsureExternName(sheet, u"rate"), 1);
  EXPECT_EQ(refs.GetSupBookRecord(1).ExternNames().Get_Item(1)->Get_SheetIndexInOtherFile(), 1);
  const int32_t two = refs.AddSheetFromExternalFile(u"C:\\b.xls", u"S", u"T");
  const auto invalid = [](int32_t entry) {
    const std::string digits = std::to_string(entry);
    return u"Invalid value for parameter \"externSheet\": " + std::u16string(digits.begin(), digits.end()) +
           u" is not a valid value.";
  };
  EXPECT_EQ(ErrorOf([&] { refs.EnsureExternName(two, u"x"); }), invalid(two));
  EXPECT_EQ(ErrorOf([&] { refs.EnsureExternName(xs, u"x"); }), invalid(xs));
}

TEST(References, LocalEntriesFollowInsertedAndDeletedSheets) {
  TReferences refs;
  refs.AddSupBook(std::make_unique<TSupBookRecord>(5));
  refs.AddSupBook(TSupBookRecord::CreateExternalRef(u"b.xls", u"S"));
  refs.AddExternRef(ExternSheet({{0, 1, 3}, {0, 3, 4}, {1, 0, 0}, {0, 0xFFFE, 0xFFFE}, {0, 0, 0}}));
  // A negative count deletes, here sheets 1 and 2. Sheet 3 becomes 1, so the span 1-3 ends up as
  // 1-1 and 3-4 as 1-2.
  refs.InsertSheets(1, -2);
  // A span that loses its first sheet shrinks to the sheets left.
  EXPECT_EQ(Entry(refs, 0), (TExternRef{0, 1, 1}));
  EXPECT_EQ(Entry(refs, 1), (TExternRef{0, 1, 2}));
  EXPECT_EQ(Entry(refs, 2), (TExternRef{1, 0, 0}));
  EXPECT_EQ(Entry(refs, 3), (TExternRef{0, 0xFFFE, 0xFFFE}));
  EXPECT_EQ(Entry(refs, 4), (TExternRef{0, 0, 0}));
  EXPECT_EQ(refs.GetSupBookRecord(0).SheetCount(), 3);
  refs.InsertSheets(0, 1);
  // 0xFFFE is a marker and not a sheet number, so it has to stay put while entries 4 and 0 move up
  // by one.
  EXPECT_EQ(Entry(refs, 3), (TExternRef{0, 0xFFFE, 0xFFFE}));
  EXPECT_EQ(Entry(refs, 4), (TExternRef{0, 1, 1}));
  EXPECT_EQ(Entry(refs, 0), (TExternRef{0, 2, 2}));
  EXPECT_EQ(XlsErrorOf([&] { refs.InsertSheets(0, 65530); }), XlsErr{51});
}

TEST(References, SheetTextsNameTheBookAndSheetsAsFormulasShowThem) {
  TWorkbookGlobals globals;
  globals.InsertSheets(0, 0, u"Sheet", 2);
  TReferences refs;
  const int32_t local = refs.AddSheet(2, 0, 1);
  const int32_t one = refs.AddSheet(2, 1);
  const int32_t a = refs.AddSheetFromExternalFile(u"C:\\Data\\A.xls", u"Jan", u"Jan");
  const int32_t b = refs.AddSheetFromExternalFile(u"C:\\Data\\Book.xls", u"Jan", u"Jan");
  const int32_t bookItself = refs.AddSheetFromExternalFile(u"C:\\Data\\Book.xls", u"", u"");
  const std::u16string s0 = globals.GetSheetName(0), s1 = globals.GetSheetName(1);
  EXPECT_EQ(refs.GetSheetName(local, &globals, false, false, false), TCellAddress::QuoteSheet(s0 + u":" + s1) + u"!");
  EXPECT_EQ(refs.GetSheetName(one, &globals, false, false, false), TCellAddress::QuoteSheet(s1) + u"!");
  EXPECT_EQ(refs.GetSheetName(b, &globals, false, false, false), u"'C:\\Data\\[Book.xls]Jan'!");
  // In XLSX form external books are numbered by their link parts: [local, A, Book] gives Book 2.
  EXPECT_EQ(refs.GetSheetName(a, &globals, false, false, true), u"[1]Jan!");
  EXPECT_EQ(refs.GetSheetName(b, &globals, false, false, true), u"[2]Jan!");
  // The fourth argument asks for the full path and wins over the XLSX numbering asked for by the
  // fifth.
  EXPECT_EQ(refs.GetSheetName(b, &globals, false, true, true), u"'C:\\Data\\[Book.xls]Jan'!");
  // With no sheet to name, the XLSX form is down to the bare mark, and the path form has no
  // brackets around the file name.
  EXPECT_EQ(refs.GetSheetName(bookItself, &globals, true, false, true), u"!");
  EXPECT_EQ(refs.GetSheetName(bookItself, &globals, true, false, false), u"'C:\\Data\\Book.xls'!");
  std::u16string first, last;
  refs.GetSheetNames(local, &globals, first, last);
  EXPECT_EQ(first, s0);
  EXPECT_EQ(last, s1);
}

TEST(References, IndexesOutsideTheTablesAreRefused) {
  TReferences refs;
  refs.AddSheet(1, 0);
  EXPECT_EQ(XlsErrorOf([&] { refs.IsLocalSheet(1); }), XlsErr{31});
  EXPECT_EQ(XlsErrorOf([&] { refs.IsLocalSheet(-2); }), XlsErr{31});
  EXPECT_EQ(XlsErrorOf([&] { refs.GetSheetName(5, nullptr, false, false, false); }), XlsErr{31});
  EXPECT_EQ(sarvex::test::ErrorOf([&] { refs.GetAllSheets(1); }),
            u"The index \"1\" of the property \"Sheet Reference\" is not in the range 0-0");
  // An entry whose SUPBOOK does not exist (a damaged file) is refused, not read.
  refs.AddExternRef(ExternSheet({{4, 0, 0}}));
  // Entry 1 is in the table and only its book 4 is missing. Asking whether it is local gives
  // false, while the calls below that need the book throw.
  EXPECT_FALSE(refs.IsLocalSheet(1));
  EXPECT_EQ(XlsErrorOf([&] { refs.GetSheetName(1, nullptr, false, false, false); }), XlsErr{31});
  std::u16string a, b;
  int32_t i = 0;
  EXPECT_EQ(XlsErrorOf([&] { refs.GetExternName(1, 1, a, i, b); }), XlsErr{31});
  EXPECT_EQ(XlsErrorOf([&] { refs.GetName(1, 0, nullptr, false); }), XlsErr{31});
  EXPECT_EQ(XlsErrorOf([&] { refs.GetName(-1, 0, nullptr, false); }), XlsErr{31});
  // Counts past the record.
  EXPECT_EQ(XlsErrorOf([&] { refs.AddExternRef(ExternSheet({{0, 0, 0}}, 2)); }), XlsErr::ErrExcelInvalid);
  EXPECT_EQ(XlsErrorOf([&] { refs.AddExternRef(TExternSheetRecord(0x0017, {1})); }), XlsErr::ErrExcelInvalid);
  // The two refused records added nothing: the entries are the one from AddSheet and the one
  // naming book 4.
  EXPECT_EQ(refs.Get_ExternRefsCount(), 2);
}

// Names that arrive before any SUPBOOK wait until PlaceEarlyExternNames is called, after the books
// and entries are in. It needs a single possible owner: a lone add-in book without names, or a new
// one if an add-in entry names the position right behind the list. With one book in the list that
// is position 1, and an entry naming 2 is refused.
TEST(References, ExternNamesBeforeAnySupBookGoToTheOneAddinBookThatCanOwnThem) {
  struct TCase {
    const char* What;
    // SUPBOOKs after the names: 'L' local, 'A' add-in, 'a' add-in with a name of its own.
    std::string Books;
    std::vector<std::array<uint16_t, 3>> Entries;
    // The SUPBOOK that gets the two names; -1 when the file is refused.
    int32_t Owner;
  };
  const std::vector<TCase> cases{
      {"the one add-in book after them", "LA", {{0, 0, 0}, {1, 0xFFFE, 0xFFFE}}, 1},
      {"the add-in book the table names past the list (JExcelAPI's copy)", "L", {{0, 0, 0}, {1, 0xFFFE, 0xFFFE}}, 1},
      {"an entry past the list that is no add-in entry", "L", {{1, 0, 0}}, -1},
      {"entries two past the list", "L", {{2, 0xFFFE, 0xFFFE}}, -1},
      {"no entry names a missing book", "L", {{0, 0, 0}}, -1},
      {"two add-in books", "AA", {}, -1},
      {"an add-in book with names of its own", "a", {}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TReferences refs;
    refs.AddExternName(TExternNameRecord::CreateAddin(u"EOMONTH"));
    refs.AddExternName(TExternNameRecord::CreateAddin(u"NETWORKDAYS"));
    for (const char kind : c.Books) {
      refs.AddSupBook(kind == 'L' ? std::make_unique<TSupBookRecord>(1) : TSupBookRecord::CreateAddin());
      // AddExternName gives the name to the SUPBOOK added last, so this one becomes the add-in
      // book's own and not a third early name.
      if (kind == 'a') refs.AddExternName(TExternNameRecord::CreateAddin(u"OWN"));
    }
    if (!c.Entries.empty()) refs.AddExternRef(ExternSheet(c.Entries));
    if (c.Owner < 0) {
      EXPECT_EQ(ErrorOf([&] { refs.PlaceEarlyExternNames(); }),
                u"Error reading Excel records. File invalid. EXTERNNAME records before any SUPBOOK: no single add-in "
                u"SUPBOOK of the workbook can own them.");
      continue;
    }
    EXPECT_EQ(refs.PlaceEarlyExternNames(), 2);
    // In the second case the list held only the local book, so owner 1 exists only because the
    // call created it.
    ASSERT_GT(refs.Get_SupBookCount(), c.Owner);
    const TSupBookRecord& owner = refs.GetSupBookRecord(c.Owner);
    EXPECT_TRUE(owner.Get_IsAddin());
    ASSERT_EQ(owner.ExternNames().Get_Count(), 2);
    EXPECT_EQ(owner.ExternNames().Get_Item(1)->Get_Name(), u"NETWORKDAYS");
    std::u16string book, name;
    int32_t sheet = 0;
    refs.GetExternName(1, 2, book, sheet, name);
    EXPECT_EQ(name, u"NETWORKDAYS");
    // Written back in the order the application writes: each SUPBOOK with its names after it.
    EXPECT_EQ(refs.TotalSize(), static_cast<int64_t>(Save(refs).size()));
    EXPECT_EQ(refs.PlaceEarlyExternNames(), 0);
  }
}
