/*
 * Runs the XOR and RC4 workbook ciphers in memory, without a workbook file. A writing engine
 * produces a FILEPASS record, a second engine is built from that record alone, and it has to
 * accept the right password and decipher what the first one enciphered. Both directions take the
 * position of the data in the stream, so a record handled in pieces needs each piece passed with
 * its own position. The remaining checks cover the default password, the password length limit and
 * the FILEPASS bodies that are refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/FilePassRecord.h"
#include "sarvex/xls/StandardEncryption.h"
#include "sarvex/xls/XorEncryption.h"
#include "../core/ErrorOf.h"

using namespace sarvex;

using sarvex::test::XlsErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

// Counts up from 7, so ten bytes are 7 to 16. None of them is zero, which lets a test tell bytes
// left out of a coded range from real data.
Bytes Sample(size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), uint8_t{7});
  return b;
}

// The engine a reader builds from the FILEPASS that an engine for writing produced.
std::unique_ptr<TEncryptionEngine> Reader(const TEncryptionEngine& writer, std::u16string_view password) {
  // The first four bytes are the record header. TFilePassRecord takes the id and the body
  // separately, so they are cut off here.
  const Bytes record = writer.GetFilePassRecord();
  std::unique_ptr<TContinueRecord> none;
  TFilePassRecord filePass(TFilePassRecord::RecordId, Bytes(record.begin() + 4, record.end()), none);
  return filePass.CreateEncryptionEngine(password);
}

} // namespace

TEST(EncryptionTest, XorRoundTripAndFilePass) {
  // The FILEPASS other programs write for the password "password".
  EXPECT_EQ(TXorEncryption(u"password").GetFilePassRecord(),
            (Bytes{0x2F, 0x00, 0x06, 0x00, 0x00, 0x00, 0x7A, 0x14, 0xAF, 0x83}));
  TXorEncryption writer(u"secret");
  const Bytes record = writer.GetFilePassRecord();
  ASSERT_EQ(static_cast<int32_t>(record.size()), writer.GetFilePassRecordLen());
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 6), (Bytes{0x2F, 0, 6, 0, 0, 0}));
  // The password hash is the last word of the record, low byte first.
  EXPECT_EQ(record[8] | (record[9] << 8), TXorEncryption::CalcHash(u"secret"));

  const Bytes plain = Sample(10);
  // The arguments are the offset in the array, the stream position of that first byte, the byte
  // count and the length of the whole record. Here bytes 2 to 4 are coded; the result keeps the
  // input's size and holds zero outside that range.
  const Bytes coded = writer.Encode(plain, 2, 1000, 3, 40);
  EXPECT_EQ(coded.size(), 10u);
  EXPECT_EQ(coded[0], 0);
  EXPECT_EQ(coded[5], 0);

  auto reader = Reader(writer, u"secret");
  EXPECT_TRUE(reader->CheckHash(u"secret"));
  EXPECT_FALSE(reader->CheckHash(u"Secret"));
  EXPECT_FALSE(reader->CheckHash(u""));
  const Bytes back = reader->Decode(coded, 2, 1000, 3, 40);
  EXPECT_EQ(Bytes(back.begin() + 2, back.begin() + 5), Bytes(plain.begin() + 2, plain.begin() + 5));

  // Two pieces of one record decipher like the whole.
  const Bytes whole = writer.Encode(plain, 0, 500, 10, 10);
  // Offset and stream position advance together, from 0 and 500 to 4 and 504, while the record
  // length stays 10 in both calls.
  const Bytes first = reader->Decode(whole, 0, 500, 4, 10);
  const Bytes second = reader->Decode(whole, 4, 504, 6, 10);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(i < 4 ? first[i] : second[i], plain[i]) << i;

  // The value forms agree with the array form.
  const uint32_t word = writer.Encode(uint32_t{0x04030201}, 12, 77);
  // The coded word is split low byte first, as it would lie in the stream, and deciphered at the
  // same position 77 with the same record length 12. 0x04030201 therefore comes back as 1, 2, 3,
  // 4.
  const Bytes wordBytes = reader->Decode(Bytes{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)},
                                         0, 77, 4, 12);
  EXPECT_EQ(wordBytes, (Bytes{1, 2, 3, 4}));
}

TEST(EncryptionTest, DefaultPasswordOpensDefaultEncryptedFiles) {
  EXPECT_EQ(DefaultEncryptionPassword, u"VelvetSweatshop");
  // With true as second argument an empty password still yields an engine, keyed with the default
  // password. With false, as further down, it yields none and the file stays plain.
  const auto xorEngine = CreateEncryptionEngineForSave(u"", true, EncryptionTypeXor);
  ASSERT_TRUE(xorEngine);
  EXPECT_TRUE(Reader(*xorEngine, u"")->CheckHash(u""));
  const auto rc4 = CreateEncryptionEngineForSave(u"", true, EncryptionTypeStandard);
  ASSERT_TRUE(rc4);
  EXPECT_TRUE(Reader(*rc4, u"")->CheckHash(u""));
  EXPECT_TRUE(Reader(*rc4, u"")->CheckHash(u"VelvetSweatshop"));

  EXPECT_EQ(CreateEncryptionEngineForSave(u"", false, EncryptionTypeStandard), nullptr);
  EXPECT_EQ(XlsErrorOf([] { CreateEncryptionEngineForSave(u"pw", false, 2); }), XlsErr::ErrEncryptionNotSupported);
  // Fifteen characters are the longest password accepted; the sixteenth makes the constructor
  // throw.
  EXPECT_EQ(XlsErrorOf([] { TXorEncryption(u"1234567890123456"); }), XlsErr{53});
  EXPECT_NO_THROW(TXorEncryption(u"123456789012345"));

  TProtection settings(nullptr);
  settings.Set_OpenPassword(u"open");
  TEncryptionData data(&settings);
  EXPECT_EQ(data.Password, u"open");
  EXPECT_EQ(data.TotalSize(), 0);
  data.Engine = std::make_unique<TXorEncryption>(u"open");
  // The size an engine adds to the stream is its whole FILEPASS: 4 header bytes and 6 body bytes
  // for XOR, and nothing while no engine is set.
  EXPECT_EQ(data.TotalSize(), 10);
  data.WipePassword();
  EXPECT_TRUE(data.Password.empty());
}

TEST(EncryptionTest, Rc4FilePassAndPassword) {
  TStandardEncryption writer(u"pass");
  const Bytes record = writer.GetFilePassRecord();
  // 4 header bytes and a body of 54, the 0x36 in the size field.
  ASSERT_EQ(record.size(), 58u);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 10), (Bytes{0x2F, 0x00, 0x36, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}));
  auto reader = Reader(writer, u"pass");
  EXPECT_FALSE(reader->CheckHash(u"Pass"));
  // A password over the limit throws here too, instead of counting as a mismatch.
  EXPECT_EQ(XlsErrorOf([&] { reader->CheckHash(u"1234567890123456"); }), XlsErr{53});
  EXPECT_TRUE(reader->CheckHash(u"pass"));

  // A body that starts 4 bytes before a block boundary, then one that starts right on the next.
  const Bytes plain = Sample(10);
  // Blocks are 1024 bytes, so bytes 1020 to 1029 put four in one block and six in the next. The
  // second body then starts at 2048, and the engine has to skip the rest of the block it was in.
  const Bytes coded = writer.Encode(plain, 0, 1020, 10, 10);
  const Bytes next = writer.Encode(plain, 0, 2048, 10, 10);
  EXPECT_EQ(reader->Decode(coded, 0, 1020, 10, 10), plain);
  EXPECT_EQ(reader->Decode(next, 0, 2048, 10, 10), plain);

  // Pieces of the stream deciphered one after the other match a fresh engine's output.
  TStandardEncryption again(u"pass");
  const Bytes a = again.Encode(plain, 0, 100, 4, 0);
  const Bytes b = again.Encode(plain, 4, 104, 6, 0);
  auto check = Reader(again, u"pass");
  ASSERT_TRUE(check->CheckHash(u"pass"));
  Bytes joined(a.begin(), a.begin() + 4);
  // Each result is as long as the input with its piece at its own offset, so the first four bytes
  // come from one and the last six from the other.
  joined.insert(joined.end(), b.begin() + 4, b.end());
  EXPECT_EQ(check->Decode(joined, 0, 100, 10, 0), plain);
}

TEST(EncryptionTest, FilePassTypes) {
  std::unique_ptr<TContinueRecord> none;
  for (uint8_t major : {2, 3, 4}) {
    // The body has the full 54 bytes of an RC4 record, so the refusal comes from the major version
    // and not from the length.
    Bytes body(54, 0);
    body[0] = 1;
    body[2] = major;
    TFilePassRecord record(TFilePassRecord::RecordId, body, none);
    EXPECT_EQ(record.Get_EncryptionType(), 2);
    EXPECT_EQ(XlsErrorOf([&] { record.CreateEncryptionEngine(u""); }), XlsErr::ErrEncryptionNotSupported);
  }
  // A body cut short is reported as an invalid file, not as an unsupported method. The constructor
  // accepts it, and the error comes when the engine is created.
  TFilePassRecord shortRc4(TFilePassRecord::RecordId, Bytes{1, 0, 1, 0}, none);
  EXPECT_EQ(XlsErrorOf([&] { shortRc4.CreateEncryptionEngine(u""); }), XlsErr::ErrExcelInvalid);
  TFilePassRecord shortXor(TFilePassRecord::RecordId, Bytes{0, 0}, none);
  EXPECT_EQ(XlsErrorOf([&] { shortXor.CreateEncryptionEngine(u""); }), XlsErr::ErrExcelInvalid);
}
