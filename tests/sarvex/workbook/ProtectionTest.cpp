/*
 * Checks the password hash, the protection records and the classes that group those records for a
 * sheet, a workbook and a file. Most tests save into a recording stream and compare exact bytes,
 * or compare the length with the size the class reports, since the two must agree. They build on
 * each other: the hash 0x83AF of "password" turns up again in the password record and in the file
 * sharing record. Failures are compared by error code, message or exception type.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/SaveData.h"
#include "../core/ErrorOf.h"
#include "../records/WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Written;
using sarvex::test::XlsErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the message of the library's exception so tests can compare the text. Other exception
// types pass through, and an action that does not throw gives "(no error)", which then fails the
// comparison.
std::u16string CoreErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(no error)";
}

// Builds a range with no password or descriptor. Unless cells are given, it covers rows and
// columns 0 to 1.
TProtectedRange Range(std::u16string name, std::vector<TXlsCellRange> cells = {TXlsCellRange(0, 0, 1, 1)}) {
  TProtectedRange r;
  r.Name = std::move(name);
  r.Set_Ranges(cells);
  return r;
}

// The returned bytes start with the four-byte record header of id and length, so callers skip four
// bytes to reach the body. Biff8Size counts that header too.
Bytes SavedRange(const TProtectedRange& range) {
  TRecordingStream stream;
  TSheetProtectUserRangesRecord::SaveRecord(stream, range);
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), TSheetProtectUserRangesRecord::Biff8Size(range));
  return stream.Bytes;
}

} // namespace

TEST(PasswordHashTest, HashKeyAndLength) {
  EXPECT_EQ(TPasswordHash::CalcHash(u"password"), 0x83AF);
  // The empty password has a hash that is not zero, so a zero hash cannot be confused with it.
  EXPECT_EQ(TPasswordHash::CalcHash(u""), 0xCE4B);
  // Fifteen characters is the longest password accepted. With sixteen, the hash, the key and the
  // key sequence all fail with error 53.
  EXPECT_NO_THROW(TPasswordHash::CalcHash(u"123456789012345"));
  for (const auto& f : std::vector<std::function<void()>>{
           [] { TPasswordHash::CalcHash(u"1234567890123456"); }, [] { TPasswordHash::CalcKey(u"1234567890123456"); },
           [] { TPasswordHash::CalcKeySeq(0, u"1234567890123456"); }})
    EXPECT_EQ(XlsErrorOf(f), XlsErr{53});
  // The key and sequence use the low bits only; the hash uses whole code units.
  EXPECT_EQ(TPasswordHash::CalcKeySeq(TPasswordHash::CalcKey(u"a\u0141"), u"a\u0141"),
            TPasswordHash::CalcKeySeq(TPasswordHash::CalcKey(u"aA"), u"aA"));
  EXPECT_NE(TPasswordHash::CalcHash(u"a\u0141"), TPasswordHash::CalcHash(u"aA"));

  std::u16string secret = u"hunter2";
  WipeSecret(secret);
  EXPECT_TRUE(secret.empty());
}

TEST(ProtectionRecordsTest, FlagsPasswordsAndUserName) {
  std::unique_ptr<TContinueRecord> none;
  // A stored 2 reads as not protected, so the flag is not simply any value other than zero.
  // Setting it writes exactly 1.
  TProtectRecord protect(0x0012, Bytes{2, 0}, none);
  EXPECT_FALSE(protect.Get_Protected());
  protect.Set_Protected(true);
  EXPECT_EQ(protect.Data, (Bytes{1, 0}));
  EXPECT_TRUE(TWindowProtectRecord(true).Get_Protected());

  TPasswordRecord password;
  password.SetPassword(u"password");
  // Id 0x13, length 2, then the hash 0x83AF with its low byte first.
  EXPECT_EQ(Written(password), (Bytes{0x13, 0, 2, 0, 0xAF, 0x83}));
  password.SetPassword(u"");
  // An empty password removes the value instead of storing the hash of an empty text.
  EXPECT_FALSE(password.Get_HasValue());
  EXPECT_EQ(XlsErrorOf([&] { password.SetPassword(u"0123456789abcdef"); }), XlsErr{53});

  TWriteAccessRecord access;
  // Names are cut to 31 characters, but the record stays at 112 bytes. The text starts at offset 3
  // and spaces fill the rest.
  access.Set_UserName(std::u16string(40, u'u'));
  EXPECT_EQ(access.Get_UserName(), std::u16string(31, u'u'));
  EXPECT_EQ(access.Data.size(), 112u);
  EXPECT_EQ(access.Data[3 + 31], 0x20);
  access.Set_UserName(u"me");
  EXPECT_EQ(access.Get_UserName(), u"me");
  // The shorter name fills offsets 3 and 4, so a space at 5 shows that the previous name was
  // overwritten and not left behind it.
  EXPECT_EQ(access.Data[5], 0x20);

  TRecordingStream stream;
  // Excluding WriteAccess in the save data makes the record write nothing at all, not even its
  // header.
  TSaveData hashing(0, nullptr, nullptr, nullptr, 0, false, TExcludedRecords::WriteAccess);
  access.SaveToStream(stream, hashing, 0);
  EXPECT_TRUE(stream.Bytes.empty());
}

TEST(ProtectionRecordsTest, FeatureHeaders) {
  Bytes body(23, 0);
  // Offset 12 tells which feature the header belongs to. Only 2 gives a sheet protection record,
  // and a body of ten bytes ends before that offset, so it must not be taken for one either.
  body[12] = 3;
  std::unique_ptr<TContinueRecord> none;
  EXPECT_EQ(dynamic_cast<TSheetProtectRecord*>(TFeatHdrRecord::CreateAndCheck(0x0867, body, none).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TSheetProtectRecord*>(TFeatHdrRecord::CreateAndCheck(0x0867, Bytes(10, 2), none).get()), nullptr);
  body[12] = 2;
  // A body that stops at 19 bytes is accepted and padded to 23, because the options are kept at
  // offset 19.
  body.resize(19);
  auto header = TFeatHdrRecord::CreateAndCheck(0x0867, body, none);
  auto* sheet = dynamic_cast<TSheetProtectRecord*>(header.get());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Data.size(), 23u);

  TSheetProtectRecord fresh;
  EXPECT_EQ(Written(fresh), (Bytes{0x67, 0x08, 23, 0, 0x67, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0, 0, 0, 0}));
  fresh.SetProtect(14, true);
  EXPECT_TRUE(fresh.GetProtect(14));
  // Option 14 is bit 14 of the word at offset 19, and 1 shifted left by 14 is 0x4000.
  EXPECT_EQ(fresh.GetWord(19), 0x4000);
}

TEST(ProtectionRecordsTest, ProtectedRangesRoundTrip) {
  TProtectedRange a1b2 = Range(u"Edit");
  const Bytes written = SavedRange(a1b2);
  const Bytes body(written.begin() + 4, written.end());
  EXPECT_TRUE(TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(body));
  // Flags 0, hash 0, nothing after the title.
  EXPECT_EQ(Bytes(body.begin() + 35, body.begin() + 43), Bytes(8, 0));
  // The fixed part and one range take 43 bytes. The title adds its four letters and three bytes of
  // its own.
  EXPECT_EQ(body.size(), 43u + 3 + 4);
  TProtectedRange read = TSheetProtectUserRangesRecord::GetProtectedRange(body);
  EXPECT_EQ(read.Name, u"Edit");
  EXPECT_EQ(read.Get_Ranges(), a1b2.Get_Ranges());
  EXPECT_TRUE(read.Get_PasswordHash().empty());

  // The large grid's last row is stored as 65535 and read back as the last row.
  TProtectedRange whole = Range(u"Col", {TXlsCellRange(0, 2, 1048575, 2)});
  // The hash is stored as a number and read back as four hex digits, which is why ABC returns as
  // 0ABC.
  whole.Set_PasswordHash(u"ABC");
  const Bytes descriptor = {9, 8, 7};
  whole.Set_SecurityDescriptorXLS(descriptor);
  const Bytes wholeBytes = SavedRange(whole);
  // After the 4 header bytes, the first range starts at body offset 27 with its top row, so its
  // bottom row is at 29 and 30.
  EXPECT_EQ(wholeBytes[4 + 29], 0xFF);
  EXPECT_EQ(wholeBytes[4 + 30], 0xFF);
  read = TSheetProtectUserRangesRecord::GetProtectedRange(Bytes(wholeBytes.begin() + 4, wholeBytes.end()));
  EXPECT_EQ(read.Get_Ranges()[0].Bottom, 1048575);
  EXPECT_EQ(read.Get_PasswordHash(), u"0ABC");
  EXPECT_EQ(read.Get_SecurityDescriptorXLS(), descriptor);

  TRecordingStream stream;
  // Row 70000 does not fit in 16 bits and is not the last row of the large grid, so it has no
  // stored form.
  EXPECT_EQ(XlsErrorOf([&] { TSheetProtectUserRangesRecord::SaveRecord(stream, Range(u"R", {TXlsCellRange(0, 0, 70000, 0)})); }),
            XlsErr{49});
  EXPECT_TRUE(stream.Bytes.empty()) << "nothing is written before the check";
  TProtectedRange badHash = Range(u"H");
  // XYZ is not a hex number, so the conversion fails.
  badHash.Set_PasswordHash(u"XYZ");
  EXPECT_THROW(TSheetProtectUserRangesRecord::SaveRecord(stream, badHash), EConvertError);

  // A count that runs past the body is a damaged file, not a read past the end.
  Bytes damaged = body;
  // Offset 19 holds the number of ranges. At eight bytes each, 200 of them need 1600 bytes, and
  // this body has 50.
  damaged[19] = 200;
  EXPECT_EQ(XlsErrorOf([&] { TSheetProtectUserRangesRecord::GetProtectedRange(damaged); }), XlsErr::ErrExcelInvalid);
}

TEST(ProtectionModelTest, SheetRecordsWrittenByTheirRules) {
  TSheetProtection sheet;
  sheet.Protect = std::make_unique<TProtectRecord>(true);
  sheet.ScenProtect = std::make_unique<TScenProtectRecord>();
  sheet.ObjProtect = std::make_unique<TObjProtectRecord>();
  sheet.Password = std::make_unique<TPasswordRecord>();
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  sheet.SaveFirstPart(stream, saveData);
  // The scenario record (0xDD) is written even when its flag is off, while the object record and
  // the empty password are left out. Two records of six bytes make the 12 below.
  EXPECT_EQ(stream.Bytes, (Bytes{0x12, 0, 2, 0, 1, 0, 0xDD, 0, 2, 0, 0, 0}));
  EXPECT_EQ(sheet.TotalSizeFirst(), 12);

  TWorkbookProtection book;
  book.Password = std::make_unique<TPasswordRecord>();
  book.Protect = std::make_unique<TProtectRecord>();
  TRecordingStream bookStream;
  book.SaveToStream(bookStream, saveData);
  // Unlike a sheet, the workbook writes both records even when they are zero.
  EXPECT_EQ(bookStream.Bytes, (Bytes{0x12, 0, 2, 0, 0, 0, 0x13, 0, 2, 0, 0, 0}));
  EXPECT_EQ(book.TotalSize(), 12);
  EXPECT_FALSE(book.HasWorkbookPassword());
  book.SetWorkbookPassword(u"pw");
  // Setting a password is not enough to count as having one. It does so once the options switch on
  // Structure, the second value in the braces below.
  EXPECT_FALSE(book.HasWorkbookPassword());
  book.SetOptions({false, true});
  EXPECT_TRUE(book.HasWorkbookPassword());
  EXPECT_TRUE(book.GetOptions().Structure);

  sheet.ProtectedRanges->Add(Range(u"One"));
  TRecordingStream second;
  sheet.SaveSecondPart(second, saveData);
  EXPECT_EQ(static_cast<int64_t>(second.Bytes.size()), sheet.TotalSizeSecond(saveData));
}

TEST(ProtectionModelTest, SheetOptionsReadAndWrite) {
  TSheetProtection sheet;
  // With no records present, objects, scenarios and both kinds of selection read as true and
  // everything else as false.
  TSheetProtectionOptions expected;
  expected.Objects = expected.Scenarios = expected.SelectLockedCells = expected.SelectUnlockedCells = true;
  EXPECT_EQ(sheet.GetOptions(), expected);

  TSheetProtectionOptions options;
  options.Contents = true;
  options.Scenarios = true;
  options.RowFormatting = true;
  options.EditPivotTables = true;
  options.SelectUnlockedCells = true;
  sheet.SetOptions(options);
  ASSERT_TRUE(sheet.Protect && sheet.ScenProtect && sheet.ObjProtect && sheet.SheetProtect);
  EXPECT_EQ(sheet.GetOptions(), options);
  // Row formatting, pivot tables and selecting unlocked cells give 0x10, 0x2000 and 0x4000. The
  // 0x01 is there because Objects was left false: that bit allows editing objects, so it is the
  // reverse of the option. Scenarios works the same way, and being true it leaves its bit clear.
  EXPECT_EQ(sheet.SheetProtect->GetWord(19), 0x01 | 0x10 | 0x2000 | 0x4000);
}

TEST(ProtectionModelTest, RangeListNamesAndCopies) {
  TProtectedRangeList list;
  list.Add(Range(u"Edit_1.a b"));
  // Names are compared without regard to case. Letters, digits, underscores, dots and spaces are
  // accepted, but a leading digit or a hyphen is not.
  EXPECT_EQ(CoreErrorOf([&] { list.Add(Range(u"EDIT_1.A B")); }), u"The range name \"EDIT_1.A B\" already exists.");
  EXPECT_NE(CoreErrorOf([&] { list.Add(Range(u"1abc")); }).find(u"contains invalid characters"), std::u16string::npos);
  EXPECT_NE(CoreErrorOf([&] { list.Add(Range(u"a-b")); }).find(u"contains invalid characters"), std::u16string::npos);
  EXPECT_EQ(CoreErrorOf([&] { list.Add(Range(u"")); }), u"The parameter \"range.Name\" cannot be null.");
  // None of the refused names was added.
  EXPECT_EQ(list.Get_Count(), 1);

  // This is a copy, so renaming it leaves the list's own entry unchanged.
  TProtectedRange item = list.Get_Item(0);
  item.Name = u"Other";
  EXPECT_EQ(list.Get_Item(0).Name, u"Edit_1.a b");

  list.Add(Range(u"Second"));
  TSheetProtection sheet;
  sheet.ProtectedRanges->Add(Range(u"First"));
  sheet.ProtectedRanges->Add(Range(u"Second"));
  const auto copy = TSheetProtection::Clone(&sheet);
  ASSERT_EQ(copy->ProtectedRanges->Get_Count(), 2);
  EXPECT_EQ(copy->ProtectedRanges->Get_Item(1).Name, u"Second");

  list.Delete(0);
  // Later entries move down after a deletion, so indexes held from before it no longer match.
  EXPECT_EQ(list.Get_Item(0).Name, u"Second");
  list.Add(Range(u"Edit"));
  EXPECT_THROW(list.Get_Item(5), std::out_of_range);
}

TEST(FileEncryptionTest, SharingAndSaveOrder) {
  // The last argument says that the text is already a hash in hex. Five digits do not fit the
  // 16-bit field and give 0. With false, the text is a password and is hashed.
  EXPECT_EQ(TFileSharingRecord(false, u"BEEF", u"", true).Get_HashedPass(), 0xBEEF);
  EXPECT_EQ(TFileSharingRecord(false, u"BEEF1", u"", true).Get_HashedPass(), 0);
  const TFileSharingRecord sharing(true, u"password", u"Ana", false);
  EXPECT_EQ(sharing.Get_HashedPass(), 0x83AF);
  EXPECT_TRUE(sharing.Get_RecommendReadOnly());
  EXPECT_EQ(sharing.Get_User(), u"Ana");

  TFileEncryption encryption;
  encryption.SetWriteProt(std::make_unique<TWriteProtRecord>());
  encryption.SetFileSharing(std::make_unique<TFileSharingRecord>(false, u"", u"x", false));
  encryption.WriteAccess = std::make_unique<TWriteAccessRecord>();
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  encryption.SaveFirstPart(stream, saveData);
  // The first part holds only the write protection record, which is an id with an empty body.
  EXPECT_EQ(stream.Bytes, (Bytes{0x86, 0, 0, 0}));
  encryption.SaveSecondPart(stream, saveData);
  // The second part was added to the same stream, so the length covers both parts, as TotalSize
  // does. Offset 4 is therefore the first byte after the write protection record.
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), encryption.TotalSize());
  EXPECT_EQ(stream.Bytes[4], 0x5C) << "WRITEACCESS before FILESHARING";

  encryption.SetFileSharing(nullptr);
  TRecordingStream after;
  encryption.SaveSecondPart(after, saveData);
  // Only the write access record is left: 4 header bytes and 112 of data.
  EXPECT_EQ(after.Bytes.size(), 116u);
}
