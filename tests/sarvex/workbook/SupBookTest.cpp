// External books (SUPBOOK) and their names (EXTERNNAME): path encoding, sheet names, the four
// kinds of body, and the records as written.
#include <gtest/gtest.h>

#include "../core/ErrorOf.h"
#include "../records/WrittenRecord.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/workbook/BoundSheetList.h"
#include "sarvex/workbook/ExternName.h"
#include "sarvex/workbook/SupBook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::Written;
using sarvex::test::XlsErrorOf;

namespace {

// Keeps just the low byte of a character, so it suits text up to 0xFF, including the control codes
// of encoded paths.
std::vector<uint8_t> SupBookBytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) out.push_back(static_cast<uint8_t>(c));
  return out;
}

std::vector<uint8_t> Body(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A BIFF8 string with a 2-byte count, one byte per character.
std::vector<uint8_t> Str(std::u16string_view text) {
  // The count is a little-endian word, followed by a zero option byte that says one byte per
  // character.
  return Body({{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8), 0}, SupBookBytes(text)});
}

} // namespace

TEST(SupBook, FileNamesAreEncodedAsVirtualPathsAndDecodedBack) {
  struct TCase {
    std::u16string FileName, Encoded, Decoded;
  };
  // A leading 1 marks an encoded path. After it, 1 and a letter stand for a drive, 1 and @ for a
  // network share, 2 for the root, 4 for the parent folder, and 3 ends a folder name. Forward
  // slashes come back as backslashes, so that case does not decode to its input. An error text is
  // left as it is.
  for (const TCase& c : std::vector<TCase>{
           {u"C:\\Data\\Book1.xls", u"\x01\x01" u"CData\x03" u"Book1.xls", u"C:\\Data\\Book1.xls"},
           {u"\\\\server\\share\\b.xls", u"\x01\x01@server\x03share\x03" u"b.xls", u"\\\\server\\share\\b.xls"},
           {u"..\\up\\b.xls", u"\x01\x04up\x03" u"b.xls", u"..\\up\\b.xls"},
           {u"\\root\\b.xls", u"\x01\x02root\x03" u"b.xls", u"\\root\\b.xls"},
           {u"dir/sub/b.xls", u"\x01" u"dir\x03sub\x03" u"b.xls", u"dir\\sub\\b.xls"},
           {u"Book.xls", u"\x01" u"Book.xls", u"Book.xls"},
           {u"#REF!", u"#REF!", u"#REF!"},
       }) {
    const std::u16string encoded = TSupBookRecord::EncodeFileName(c.FileName);
    EXPECT_EQ(encoded, c.Encoded);
    auto book = TSupBookRecord::CreateExternalRef(c.FileName, u"");
    EXPECT_EQ(book->BookName(), c.Decoded);
    // An empty sheet name adds no sheet.
    EXPECT_EQ(book->SheetCount(), 0);
  }
  // The expected value is built with a count because it is one NUL character; a literal would end
  // at it and compare as empty.
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u""), std::u16string(1, u'\0'));
  EXPECT_EQ(TSupBookRecord::EncodeFileName(u"   "), std::u16string(1, u'\0'));
  EXPECT_EQ(TSupBookRecord::CreateExternalRef(u"", u"")->BookName(), u"");
  // Control characters without a meaning are dropped when decoding.
  EXPECT_EQ(TSupBookRecord::DecodeFileName(u"a\x05" u"b\x01"), u"ab");
}

TEST(SupBook, TheFourKindsAreToldApartByTheirBodies) {
  TSupBookRecord local(3);
  // The body is the sheet count and the marker bytes 1, 4. An add-in book has count 1 and the
  // marker 1, 0x3A, while other books carry a path there.
  EXPECT_EQ(local.Data, (std::vector<uint8_t>{3, 0, 1, 4}));
  EXPECT_TRUE(local.Get_IsLocal());
  EXPECT_FALSE(local.Get_IsAddin());
  EXPECT_EQ(local.BookName(), u"");
  EXPECT_FALSE(local.NeedsSavingXlsx());

  auto addin = TSupBookRecord::CreateAddin();
  EXPECT_EQ(addin->Data, (std::vector<uint8_t>{1, 0, 1, 0x3A}));
  EXPECT_TRUE(addin->Get_IsAddin());
  EXPECT_FALSE(addin->NeedsSavingXlsx());

  auto external = TSupBookRecord::CreateExternalRef(u"C:\\Data\\Book.xls", u"Jan");
  EXPECT_FALSE(external->Get_IsLocal() || external->Get_IsAddin());
  EXPECT_EQ(external->SheetCount(), 1);
  EXPECT_EQ(external->SheetName(0, nullptr), u"Jan");
  EXPECT_TRUE(external->NeedsSavingXlsx());
  EXPECT_EQ(external->Get_OleOrDdeLink(), u"");

  auto link = TSupBookRecord::CreateOleOrDdeLink(u"Excel", u"C:\\Data\\Book.xls");
  // The program name and the path are joined by character 3. Here the path is decoded and gets a
  // file prefix, whereas BookName leaves it encoded. Topic below is not a path and passes
  // unchanged.
  EXPECT_EQ(link->Get_OleOrDdeLink(), u"Excel\x03" u"file:///C:\\Data\\Book.xls");
  // BookName gives a link's path unchanged.
  EXPECT_EQ(link->BookName(), u"Excel\x03\x01\x01" u"CData\x03" u"Book.xls");
  auto dde = TSupBookRecord::CreateOleOrDdeLink(u"DDEApp", u"Topic");
  EXPECT_EQ(dde->Get_OleOrDdeLink(), u"DDEApp\x03Topic");
  EXPECT_TRUE(dde->NeedsSavingXlsx());
}

TEST(SupBook, LocalSheetCountFollowsInsertedAndDeletedSheets) {
  TSupBookRecord local(3);
  local.InsertSheets(2);
  EXPECT_EQ(local.Data, (std::vector<uint8_t>{5, 0, 1, 4}));
  // The count may fall to exactly 0. One less is refused, and the body stays as it was because the
  // check comes before the write.
  local.InsertSheets(-5);
  EXPECT_EQ(local.Data, (std::vector<uint8_t>{0, 0, 1, 4}));
  EXPECT_EQ(XlsErrorOf([&] { local.InsertSheets(-1); }), XlsErr{51});
  EXPECT_EQ(local.Data, (std::vector<uint8_t>{0, 0, 1, 4}));
  // 65530 is the highest sheet count, so a single further sheet is refused.
  TSupBookRecord full(65530);
  EXPECT_EQ(XlsErrorOf([&] { full.InsertSheets(1); }), XlsErr{51});
  auto external = TSupBookRecord::CreateExternalRef(u"b.xls", u"S");
  // An external book has no local count to change, so it fails with a different error from that of
  // a count out of range.
  EXPECT_EQ(XlsErrorOf([&] { external->InsertSheets(1); }), XlsErr::ErrExcelInvalid);
}

TEST(SupBook, ExternalSheetsAreFoundWithoutRegardToCaseOrAppended) {
  auto book = TSupBookRecord::CreateExternalRef(u"C:\\b.xls", u"Jan");
  EXPECT_EQ(book->EnsureExternalSheet(u"JAN"), 0);
  EXPECT_EQ(book->SheetCount(), 1);
  EXPECT_EQ(book->EnsureExternalSheet(u"Mar"), 1);
  EXPECT_EQ(book->SheetCount(), 2);
  EXPECT_EQ(book->SheetName(1, nullptr), u"Mar");
  // An empty name means no particular sheet. It gets the special index 0xFFFE and nothing is
  // appended.
  EXPECT_EQ(book->EnsureExternalSheet(u""), 0xFFFE);
  // Names are made valid before they are stored.
  EXPECT_EQ(book->EnsureExternalSheet(u"a/b"), 2);
  EXPECT_EQ(book->SheetName(2, nullptr), u"a_b");
  book->AddExternalSheets({u"X", u"Y"});
  EXPECT_EQ(book->SheetCount(), 5);
  // The sheets are now Jan, Mar, a_b, X and Y, so the last index is 4. The path in front of them
  // must survive the appending.
  EXPECT_EQ(book->SheetName(4, nullptr), u"Y");
  EXPECT_EQ(book->BookName(), u"C:\\b.xls");

  TSupBookRecord local(2);
  EXPECT_EQ(XlsErrorOf([&] { local.EnsureExternalSheet(u"S"); }), XlsErr::ErrInternal);
}

TEST(SupBook, SheetNamesOutOfRangeOrUnreadableGiveErrorTexts) {
  TWorkbookGlobals globals;
  globals.InsertSheets(0, 0, u"Sheet", 2);
  TSupBookRecord local(2);
  EXPECT_EQ(local.SheetName(-1, &globals), u"#REF!");
  // A local book holds a count but no names, so they come from the globals. An index outside the
  // count gives the reference error text.
  EXPECT_EQ(local.SheetName(1, &globals), globals.GetSheetName(1));
  EXPECT_EQ(local.SheetName(2, &globals), u"#REF!");

  auto book = TSupBookRecord::CreateExternalRef(u"b.xls", u"Jan");
  EXPECT_EQ(book->SheetName(1, nullptr), u"#REF!");
  // A body that claims three sheet names but holds one.
  TSupBookRecord damaged(0x01AE, Body({{3, 0}, Str(u"\x01" u"b.xls"), Str(u"Jan")}));
  EXPECT_EQ(damaged.SheetName(0, nullptr), u"Jan");
  // Index 2 lies within the claimed count of three, so the answer is INVALID for missing bytes,
  // not #REF! for a bad index.
  EXPECT_EQ(damaged.SheetName(2, nullptr), u"INVALID");
  // A path whose count runs past the body.
  TSupBookRecord cut(0x01AE, {1, 0, 200, 0, 0, 'a'});
  // The path claims 200 characters and has one, so the sheet names after it can't be located.
  // Reading gives replacement texts, while adding a sheet throws, since it would have to rewrite a
  // broken body.
  EXPECT_EQ(cut.SheetName(0, nullptr), u"INVALID");
  EXPECT_EQ(cut.BookName(), u"");
  EXPECT_EQ(XlsErrorOf([&] { cut.EnsureExternalSheet(u"S"); }), XlsErr::ErrExcelInvalid);
}

TEST(SupBook, BookNamesAreReplacedOnExternalBooksOnly) {
  auto book = TSupBookRecord::CreateExternalRef(u"C:\\old.xls", u"Jan");
  book->SetBookName(u"D:\\new\\book.xls");
  EXPECT_EQ(book->BookName(), u"D:\\new\\book.xls");
  // The new path has another length, so the sheet names behind it must be moved along, not
  // overwritten.
  EXPECT_EQ(book->SheetName(0, nullptr), u"Jan");
  EXPECT_EQ(book->SheetCount(), 1);

  TSupBookRecord local(2);
  // Local and add-in books have no path to replace. The call is silently ignored and their marker
  // bytes stay.
  local.SetBookName(u"x.xls");
  EXPECT_EQ(local.Data, (std::vector<uint8_t>{2, 0, 1, 4}));
  auto addin = TSupBookRecord::CreateAddin();
  addin->SetBookName(u"x.xls");
  EXPECT_EQ(addin->Data, (std::vector<uint8_t>{1, 0, 1, 0x3A}));
  EXPECT_EQ(XlsErrorOf([&] { book->SetBookName(u""); }), XlsErr{61});
  // An empty path and one that is too long have separate errors, 61 and 60.
  EXPECT_EQ(XlsErrorOf([&] { book->SetBookName(std::u16string(300, u'a')); }), XlsErr{60});
}

TEST(SupBook, ASupBookWritesItsExternalNamesAndCachedCellsAfterItselfAndCopiesThem) {
  auto book = TSupBookRecord::CreateExternalRef(u"C:\\b.xls", u"Jan");
  book->AddExternName(TExternNameRecord::CreateExternName(1, u"RATE"));
  book->AddExternName(TExternNameRecord::CreateAddin(u"MYFUNC"));
  book->AddCachedCells(std::make_unique<TxBaseRecord>(0x0059, std::vector<uint8_t>{1, 0, 0, 0}));
  const std::vector<uint8_t> bytes = Written(*book);
  // Names follow the book and cached cells come last. RATE takes 8 bytes before the name, 4
  // characters and a 2-byte formula length, 14 in all. MYFUNC takes 8, 6 and 4, which is 18.
  EXPECT_EQ(sarvex::test::Records(bytes),
            (std::vector<std::pair<int, int>>{{0x01AE, static_cast<int>(book->Data.size())}, {0x0023, 14}, {0x0023, 18},
                                              {0x0059, 4}}));
  // Four records with a four-byte header each make the 16 bytes left out.
  EXPECT_EQ(book->TotalSizeNoHeaders(), static_cast<int32_t>(bytes.size()) - 16);

  std::unique_ptr<TBaseRecord> copy = book->DoCopyTo(nullptr);
  auto& copied = dynamic_cast<TSupBookRecord&>(*copy);
  EXPECT_EQ(copied.ExternNames().Get_Count(), 2);
  // The copy must own its names; sharing them would tie the two books together.
  EXPECT_NE(copied.ExternNames().Get_Item(0), book->ExternNames().Get_Item(0));
  EXPECT_EQ(Written(copied), bytes);

  TSupBookRecordList list;
  list.Add(std::move(book));
  list.Add(std::make_unique<TSupBookRecord>(1));
  // The local book adds a four-byte header and a four-byte body.
  EXPECT_EQ(list.TotalSize(), static_cast<int64_t>(bytes.size()) + 8);
}

TEST(SupBook, AnUnreadableSheetNameIsTracedAsAnInvalidName) {
  struct TListener : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
  } listener;
  // The listener hears messages while this scope lives, and is declared before it so that it
  // outlasts the scope.
  TSarvexTrace::TListenerScope scope(listener);
  // Claims two sheets and holds one, so index 1 passes the range check and fails while being read.
  TSupBookRecord damaged(0x01AE, Body({{2, 0}, Str(u"\x01" u"b.xls"), Str(u"Jan")}));
  EXPECT_EQ(damaged.SheetName(1, nullptr), u"INVALID");
  EXPECT_EQ(listener.Messages, std::vector<std::u16string>{u"The file has an invalid name."});
}

TEST(ExternName, ConstructorsBuildTheirBodies) {
  auto addin = TExternNameRecord::CreateAddin(u"MYFUNC");
  // The first eight bytes are the flags, the sheet index, a reserved word, the name length and the
  // width flag. Behind the name stand the formula length, 2, and the formula.
  EXPECT_EQ(addin->Data, Body({{0, 0, 0, 0, 0, 0, 6, 0}, SupBookBytes(u"MYFUNC"), {2, 0, 0x1C, 0x17}}));
  EXPECT_EQ(addin->Data.size(), 18u);
  EXPECT_EQ(addin->Get_Name(), u"MYFUNC");
  EXPECT_EQ(addin->Get_SheetIndexInOtherFile(), 0);

  auto name = TExternNameRecord::CreateExternName(3, u"RATE");
  EXPECT_EQ(name->Data[2], 3);
  EXPECT_EQ(name->Data[3], 0);
  EXPECT_EQ(name->Get_SheetIndexInOtherFile(), 3);
  EXPECT_EQ(std::vector<uint8_t>(name->Data.end() - 2, name->Data.end()), (std::vector<uint8_t>{0, 0}));

  EXPECT_EQ(TExternNameRecord::CreateOleLink(u"a", false, false, false)->Get_OptionFlags(), 0x7FF0);
  // The three switches together add 0x8006 to the OLE flags, and 0x000E to the DDE flags below.
  // Bit 0x0010 is set for OLE and clear for DDE, which keeps the two kinds apart.
  EXPECT_EQ(TExternNameRecord::CreateOleLink(u"a", true, true, true)->Get_OptionFlags(), 0xFFF6);
  EXPECT_FALSE(TExternNameRecord::CreateOleLink(u"a", false, false, false)->Get_IsDdeLink());
  auto dde = TExternNameRecord::CreateDdeLink(u"a", false, false, false);
  EXPECT_EQ(dde->Get_OptionFlags(), 0x7FE0);
  EXPECT_TRUE(dde->Get_IsDdeLink());
  EXPECT_EQ(TExternNameRecord::CreateDdeLink(u"a", true, true, true)->Get_OptionFlags(), 0x7FEE);

  auto wide = TExternNameRecord::CreateExternName(0, u"\u0100x");
  // A character above 0xFF makes the whole name wide, yet the length still counts characters, 2,
  // not bytes.
  EXPECT_EQ(wide->Data[7], 1);
  EXPECT_EQ(wide->Get_NameLength(), 2);
  EXPECT_EQ(wide->Get_Name(), u"\u0100x");
  EXPECT_EQ(XlsErrorOf([] { TExternNameRecord::CreateAddin(std::u16string(256, u'A')); }), XlsErr::ErrInvalidString);

  // A name cut short by its body gives what is there.
  TExternNameRecord cut(0x0023, Body({{0, 0, 0, 0, 0, 0, 9, 0}, SupBookBytes(u"AB")}));
  // The length says 9 but two bytes follow. The name is shortened without an error, unlike a bound
  // sheet's name.
  EXPECT_EQ(cut.Get_Name(), u"AB");
  TExternNameRecord empty(0x0023, {});
  EXPECT_EQ(empty.Get_Name(), u"");
  EXPECT_EQ(empty.Get_OptionFlags(), 0);
}

TEST(ExternName, SheetDataSetsGrowToThePositionAskedFor) {
  TSheetDataSet set;
  EXPECT_EQ(set.GetSheet(-1), nullptr);
  // Positions run from 0 to 65530; outside them the answer is null and the set does not grow.
  EXPECT_EQ(set.GetSheet(65531), nullptr);
  TExternalSheetData* five = set.GetSheet(5);
  ASSERT_NE(five, nullptr);
  // Asking for position 5 fills 0 to 5, six entries. Asking again must return the same object, not
  // a new one.
  EXPECT_EQ(set.Count(), 6);
  EXPECT_EQ(set.GetSheet(5), five);
  EXPECT_NE(set.GetSheet(65530), nullptr);
}
