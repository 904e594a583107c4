// Password-protected OOXML packages: keys and verifiers, the reader of the container, and the
// plain package stream. Containers come from an independent encryptor (python3-cryptography,
// checked against python3-msoffcrypto-tool) and from the sample corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/EncryptedDocReader.h"
#include "sarvex/xls/EncryptionUtils.h"
#include "CfbBuilder.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::TSeekOrigin;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty vector instead of an error, so callers have to check
// for emptiness where it matters.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Utf8(std::u16string_view s) { return morvaine::runtime::Utf16ToUtf8(s); }

// The plain package: any bytes do for the container; three segments and a short last one.
const Bytes& Plain() {
  // The 9192 bytes are no multiple of 16: 574 cipher blocks leave 8 bytes over. A reader that
  // ignores the stored package size would therefore return extra bytes at the end and fail the
  // comparisons.
  static const Bytes plain = sarvex::test::Pattern(4096 * 2 + 1000, 7);
  return plain;
}

// Info describes the encryption and Package holds the enciphered bytes. They are kept apart so
// that a test can damage one stream and leave the other as the encryptor wrote it; Container()
// builds a new compound file from the current contents on each call.
struct TStreams {
  Bytes Info;
  Bytes Package;
  Bytes Container() const {
    return sarvex::test::BuildCfb({{u"EncryptionInfo", 2, Info, 0}, {u"EncryptedPackage", 2, Package, 0}}).Bytes;
  }
};

bool HavePython() {
  // The static makes the probe run once per process. Both modules are imported in one command, so
  // a single missing one gives false and the tests that ask are skipped.
  static const bool have =
      morvaine::test::Shell("/usr/bin/python3 -c 'import cryptography, msoffcrypto'").Status == 0;
  return have;
}

// The two streams of Plain() encrypted with the password and the encryptor's arguments; cached,
// since key derivation takes a moment. Empty when the encryptor fails.
const TStreams& Encrypted(const std::string& password, const std::string& args) {
  // References into a std::map stay valid when more entries are added, so a test can hold the
  // results of several calls at once. The entries are shared between tests; whoever wants to
  // damage one works on a copy.
  static std::map<std::string, TStreams> cache;
  const std::string key = password + "|" + args;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  morvaine::test::TTempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(dir.Path / "plain", std::ios::binary)
      .write(reinterpret_cast<const char*>(Plain().data()), static_cast<std::streamsize>(Plain().size()));
  // The password is quoted, so "Secret 1" reaches the script as one argument. The args are left
  // unquoted on purpose: the shell has to split them, and AgileArgs arrives as five arguments.
  const std::string command = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/encrypt_package.py '" +
                              (dir.Path / "plain").string() + "' '" + dir.Path.string() + "' '" + password + "' " + args;
  TStreams streams;
  // On failure both streams stay empty and that result is cached too, so the same request doesn't
  // run the encryptor again.
  if (morvaine::test::Shell(command).Status == 0) {
    streams.Info = ReadFile(dir.Path / "EncryptionInfo");
    streams.Package = ReadFile(dir.Path / "EncryptedPackage");
  }
  return cache.emplace(key, std::move(streams)).first->second;
}

// Reads from the current position in pieces of at most 3000 bytes. That size doesn't divide the
// 4096-byte segments, so for Plain() the reads 3000-6000 and 6000-9000 each cross a segment
// border, and the last one takes 192 bytes.
Bytes ReadAll(TStream& s) {
  Bytes out(static_cast<size_t>(s.Size()));
  size_t done = 0;
  while (done < out.size()) {
    const int32_t n = s.Read(out.data() + done, static_cast<int32_t>(std::min<size_t>(out.size() - done, 3000)));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // After an early end the unread tail is cut off, so a short read shows up as a wrong length and
  // not as trailing zeros.
  out.resize(done);
  return out;
}

// Encryption data with a read password and no settings.
std::unique_ptr<TEncryptionData> WithPassword(std::u16string password) {
  auto data = std::make_unique<TEncryptionData>();
  data->Password = std::move(password);
  return data;
}

// Opening and reading to the end happen in one call, so a test that wraps this in XlsCode sees
// errors from either stage. The data is passed by reference because opening can replace its
// password, which PasswordSources checks. The source stream is declared before the plain one and
// so outlives it.
Bytes Decrypt(const Bytes& container, TEncryptionData& data) {
  TReadOnlyMemoryStream s(container);
  auto plain = EncryptedDocReader::Decrypt(s, data);
  return ReadAll(*plain);
}

// The XlsErr code the action raises; -1 for another exception, -2 for none.
int XlsCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int>(e.ErrorCode());
  } catch (...) {
    return -1;
  }
  return -2;
}

// An exception not derived from std::exception passes through and fails the calling test.
std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Changes the first occurrence only; the two texts may differ in length. A text that isn't found
// fails the test, so a change in the encryptor's output can't quietly turn a damage case into an
// undamaged one.
Bytes Replace(Bytes bytes, const std::string& from, const std::string& to) {
  std::string s(bytes.begin(), bytes.end());
  const size_t at = s.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no " << from;
  else s.replace(at, from.size(), to);
  return Bytes(s.begin(), s.end());
}

// Writes the value low byte first: 0x7FFFFFF0 becomes F0 FF FF 7F. The four bytes must already
// exist, as the vector isn't extended.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Hash, key bits, chaining mode and spin count, in that order. The damage tests search the
// description for these very values (SHA512, 256, ChainingModeCBC, 1000), so a change here must be
// made there too.
const char* const AgileArgs = "agile SHA512 256 CBC 1000";

} // namespace

TEST(EncryptionKeysTest, PadArrayCutsOrFills) {
  const Bytes twenty = sarvex::test::Pattern(20, 1);
  const Bytes sixteen(twenty.begin(), twenty.begin() + 16);
  Bytes filled = sixteen;
  // Keeps the 16 bytes and appends 16 of 0x36, the result expected when padding from 16 to 32.
  filled.resize(32, 0x36);
  EXPECT_EQ(TEncryptionUtils::PadArray(twenty, 16, 0x36), sixteen);
  EXPECT_EQ(TEncryptionUtils::PadArray(sixteen, 32, 0x36), filled);
  EXPECT_EQ(TEncryptionUtils::PadArray(sixteen, 16, 0x36), sixteen);
}

TEST(EncryptionKeysTest, HasherFollowsTheHashName) {
  // An empty name counts as SHA-1, and SHA-1 is accepted with and without the hyphen.
  const std::pair<std::u16string, int> cases[] = {{u"", 160}, {u"SHA1", 160}, {u"SHA-1", 160}, {u"SHA256", 256},
                                                  {u"SHA512", 512}};
  for (const auto& [name, bits] : cases) {
    TAgileEncryptionKey key(&BuiltInEncryptionFactory());
    key.HashAlgorithm = name;
    EXPECT_EQ(key.CreateHasher()->HashSize(), bits) << Utf8(name);
    EXPECT_EQ(key.HashSizeBytes(), bits / 8);
  }
  // An agile key takes the first key-size bytes of a longer hash.
  TAgileEncryptionKey key(&BuiltInEncryptionFactory());
  key.HashAlgorithm = u"SHA512";
  // Sizes are in bytes: the key takes 16 of the 64 bytes that SHA-512 gives.
  key.KeySize = 16;
  key.BlockSize = 16;
  key.Salt = Bytes(16, 1);
  key.PreCalcKey();
  key.CalcKey(TAgileEncryptionVerifier::KeyValueBlockKey(), nullptr);
  // Repeats the derivation by hand: the pre-calculated hash followed by the block key is hashed
  // once more, and the key is the start of that. PreCalculatedHash is read here after PreCalcKey()
  // has run.
  const Bytes x = key.Hash(TEncryptionKey::Concat(key.PreCalculatedHash, TAgileEncryptionVerifier::KeyValueBlockKey()));
  EXPECT_EQ(key.Key, Bytes(x.begin(), x.begin() + 16));
  // Salt and block size are both 16, so the padding neither cuts nor fills and the IV equals the
  // salt.
  EXPECT_EQ(key.IV, TEncryptionUtils::PadArray(key.Salt, 16, 0x36));
}

TEST(EncryptionKeysTest, PasswordLimitsAndMissingFactory) {
  TStandardEncryptionVerifier verifier;
  TStandardEncryptionKey key(&BuiltInEncryptionFactory(), Bytes(16, 2), 16);
  const auto params = TEncryptionParameters::CreateStandard(0);
  // An empty password gives the same code, 52, as a wrong one does in the tests below; one of 256
  // characters is too long and has its own code, 53.
  EXPECT_EQ(XlsCode([&] { verifier.VerifyPass(u"", params, -1, key); }), 52);
  EXPECT_EQ(XlsCode([&] { verifier.VerifyPass(std::u16string(256, u'a'), params, -1, key); }), 53);
  EXPECT_EQ(XlsCode([&] { (void)TEncryptionUtils::CalcKeySizeInBits(TEncryptionParameters::CreateStandard(3)); }), 54);
  TStandardEncryptionKey orphan(nullptr, Bytes(16, 2), 16);
  // The password is neither empty nor too long, so the null factory is what raises the error.
  EXPECT_EQ(ErrorText([&] { verifier.VerifyPass(u"x", params, -1, orphan); }),
            "No encryption factory is assigned. Without it, Sarvex can't read encrypted files.");
}

TEST(EncryptedPackageTest, DecryptsEveryFormAnIndependentEncryptorWrites) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-cryptography or python3-msoffcrypto-tool is missing";
  // Hash names in both spellings, all three key sizes, keys longer than the hash (filled with
  // 0x36), CFB chaining, and both standard key sizes.
  const char* forms[] = {AgileArgs,          "agile SHA1 128 CBC 1000", "agile SHA-1 256 CFB 500",
                         "agile SHA256 192 CBC 200", "standard 128", "standard 256"};
  // In "SHA-1 256" the key needs 32 bytes and the hash has 20, so 12 are filled; in "SHA256 192"
  // the key takes 24 of the 32 hash bytes.
  for (const char* form : forms) {
    const TStreams& streams = Encrypted("Secret 1", form);
    // Stops with the form's name when the encryptor failed, before an empty description can cause
    // a misleading error further on.
    ASSERT_FALSE(streams.Info.empty()) << form;
    const Bytes container = streams.Container();
    auto data = WithPassword(u"Secret 1");
    EXPECT_EQ(Decrypt(container, *data), Plain()) << form;
    auto wrong = WithPassword(u"Secret 2");
    EXPECT_EQ(XlsCode([&] { Decrypt(container, *wrong); }), 52) << form;
    // With no protection object there is no event to ask, so an empty password ends in the
    // wrong-password code.
    auto none = WithPassword(u"");
    EXPECT_EQ(XlsCode([&] { Decrypt(container, *none); }), 52) << form;
  }
}

TEST(EncryptedPackageTest, PasswordSources) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-cryptography or python3-msoffcrypto-tool is missing";
  TProtection protection(nullptr);
  int asked = 0;
  std::u16string answer;
  // The handler captures the counter and the answer by reference, so each later assignment to
  // answer changes what the next request gets.
  protection.OnPassword = [&](TSarvexObject*, TOnPasswordEventArgs& e) {
    ++asked;
    e.Password = answer;
  };

  // The default password opens without asking.
  const Bytes byDefault = Encrypted(Utf8(DefaultEncryptionPassword), AgileArgs).Container();
  // No password is set here; the default one has to be tried before the event is raised, or asked
  // would become 1.
  TEncryptionData quiet(&protection);
  EXPECT_EQ(Decrypt(byDefault, quiet), Plain());
  EXPECT_EQ(asked, 0);

  // A right password given opens without asking, even with a handler that answers nothing.
  const Bytes container = Encrypted("Secret 1", AgileArgs).Container();
  TEncryptionData given(&protection);
  given.Password = u"Secret 1";
  EXPECT_EQ(Decrypt(container, given), Plain());
  EXPECT_EQ(asked, 0);

  // A wrong one asks the event once, and its answer replaces it.
  TEncryptionData data(&protection);
  data.Password = u"wrong";
  answer = u"Secret 1";
  EXPECT_EQ(Decrypt(container, data), Plain());
  EXPECT_EQ(asked, 1);
  // The answer is stored back into the data, so the caller can see which password opened the
  // package.
  EXPECT_EQ(data.Password, u"Secret 1");

  // A wrong password and a handler that gives nothing do not open the package.
  TEncryptionData empty(&protection);
  empty.Password = u"wrong";
  answer.clear();
  EXPECT_EQ(XlsCode([&] { Decrypt(container, empty); }), 52);
}

TEST(EncryptedPackageTest, PlainStreamReadsAndSeeks) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-cryptography or python3-msoffcrypto-tool is missing";
  for (const char* form : {AgileArgs, "standard 128"}) {
    const Bytes container = Encrypted("Secret 1", form).Container();
    TReadOnlyMemoryStream s(container);
    auto data = WithPassword(u"Secret 1");
    auto plain = EncryptedDocReader::Decrypt(s, *data);
    const auto size = static_cast<int64_t>(Plain().size());
    ASSERT_EQ(plain->Size(), size);

    // Across a segment border, then back into the earlier segment.
    uint8_t buf[200];
    // The read covers 4050 to 4150: 46 bytes from the first segment and 54 from the second. The
    // next one, at 10, needs the first segment again after the second has been deciphered.
    plain->SetPosition(4050);
    ASSERT_EQ(plain->Read(buf, 100), 100);
    EXPECT_TRUE(std::equal(buf, buf + 100, Plain().begin() + 4050)) << form;
    plain->SetPosition(10);
    ASSERT_EQ(plain->Read(buf, 20), 20);
    EXPECT_TRUE(std::equal(buf, buf + 20, Plain().begin() + 10)) << form;

    // At and near the end.
    EXPECT_EQ(plain->Seek(0, TSeekOrigin::End), size);
    EXPECT_EQ(plain->Read(buf, 10), 0);
    plain->SetPosition(size - 5);
    EXPECT_EQ(plain->Read(buf, 100), 5);
    EXPECT_TRUE(std::equal(buf, buf + 5, Plain().end() - 5));
    // The read before this stopped at the end although 100 bytes were asked for, so 5 back from
    // the current position is size - 5 again.
    EXPECT_EQ(plain->Seek(-5, TSeekOrigin::Current), size - 5);

    // One past the end and one before the start are both refused, each with its own message.
    EXPECT_EQ(ErrorText([&] { plain->Seek(1, TSeekOrigin::End); }), "End of stream reached with 1 bytes left to read");
    EXPECT_EQ(ErrorText([&] { plain->Seek(-1, TSeekOrigin::Beginning); }), "Error reading Excel records. File invalid");
    // The stream is read-only: a write raises error code 0, which differs from the -2 that XlsCode
    // returns when nothing is raised.
    EXPECT_EQ(XlsCode([&] { plain->Write(buf, 1); }), 0);
  }
}

TEST(EncryptedPackageTest, RefusesDamagedOrUnsupportedDescriptions) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-cryptography or python3-msoffcrypto-tool is missing";
  const TStreams& agile = Encrypted("Secret 1", AgileArgs);
  const TStreams& standard = Encrypted("Secret 1", "standard 128");
  ASSERT_FALSE(agile.Info.empty());
  ASSERT_FALSE(standard.Info.empty());
  // Takes the description by value, so the cached streams that other tests share stay as they
  // were.
  const auto patched = [](Bytes info, size_t at, uint32_t value) {
    PutU32(info, at, value);
    return info;
  };
  // Sets the low bytes of the two 16-bit version fields at offsets 0 and 2; the high bytes keep
  // their stored values.
  const auto versioned = [](Bytes info, uint16_t major, uint16_t minor) {
    info[0] = static_cast<uint8_t>(major);
    info[2] = static_cast<uint8_t>(minor);
    return info;
  };
  // The header size is stored low byte first at offset 8. The header starts at offset 12, so the
  // verifier follows at 12 + headerSize, and the offsets in the cases below are counted from these
  // two points.
  const size_t headerSize = standard.Info[8] | (standard.Info[9] << 8);
  struct TCase {
    const char* Name;
    Bytes Info;
    int Code;  // XlsErr, -1 another exception
    const TStreams* Source;
  };
  // Code 54 stands for settings the reader doesn't support, 63 for an unknown algorithm and 4 for
  // an invalid file; -1 marks errors that don't come from the adapter. The package comes unchanged
  // from Source, so the failure is due to the description alone. The spin count of two billion has
  // to be refused by its value, as running that many rounds would stall the test.
  const TCase cases[] = {
      {"version 3.3", versioned(standard.Info, 3, 3), 54, &standard},
      {"version 4.4 without the agile flag", patched(agile.Info, 4, 0), 54, &agile},
      {"external standard encryption", patched(standard.Info, 4, 0x10), 54, &standard},
      {"unknown AlgID", patched(standard.Info, 12 + 8, 0x6801), 63, &standard},
      {"header past the stream", patched(standard.Info, 8, 0x7FFFFFF0), 4, &standard},
      {"header too short for its fields", patched(standard.Info, 8, 8), 4, &standard},
      {"verifier cut short", Bytes(standard.Info.begin(), standard.Info.end() - 10), 4, &standard},
      {"salt past the verifier", patched(standard.Info, 12 + headerSize, 1000), 4, &standard},
      {"key size beyond the hashes", patched(standard.Info, 12 + 16, 512), 4, &standard},
      {"no version", Bytes(agile.Info.begin(), agile.Info.begin() + 3), 4, &agile},
      {"lower-case cipher", Replace(agile.Info, "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"aes\""), 54, &agile},
      {"block size 32", Replace(agile.Info, "blockSize=\"16\"", "blockSize=\"32\""), 54, &agile},
      {"SHA-384", Replace(agile.Info, "hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"SHA384\""), 54, &agile},
      {"salt of another size", Replace(agile.Info, "saltSize=\"16\"", "saltSize=\"15\""), 54, &agile},
      {"key bits 100", Replace(agile.Info, "keyBits=\"256\"", "keyBits=\"100\""), 54, &agile},
      {"ECB chaining", Replace(agile.Info, "ChainingModeCBC", "ChainingModeECB"), 54, &agile},
      {"endless spin count", Replace(agile.Info, "spinCount=\"1000\"", "spinCount=\"2000000000\""), 54, &agile},
      {"spin count not a number", Replace(agile.Info, "spinCount=\"1000\"", "spinCount=\"many\""), -1, &agile},
      {"elements out of order", Replace(agile.Info, "<keyData", "<keyDataX"), -1, &agile},
      {"bad Base64", Replace(agile.Info, "encryptedKeyValue=\"", "encryptedKeyValue=\"*"), 4, &agile},
  };
  for (const TCase& c : cases) {
    TStreams damaged{c.Info, c.Source->Package};
    auto data = WithPassword(u"Secret 1");
    EXPECT_EQ(XlsCode([&] { Decrypt(damaged.Container(), *data); }), c.Code) << c.Name;
  }

  // A verifier hash size of no bytes, or of more than the hash has, still checks the password.
  const size_t hashSizeAt = 12 + headerSize + 36;
  for (uint32_t size : {0u, 1000u}) {
    TStreams odd{patched(standard.Info, hashSizeAt, size), standard.Package};
    auto right = WithPassword(u"Secret 1");
    EXPECT_EQ(Decrypt(odd.Container(), *right), Plain()) << size;
    // The stored size must not decide how much is compared: if 0 meant comparing nothing, every
    // password would pass.
    auto wrong = WithPassword(u"Secret 2");
    EXPECT_EQ(XlsCode([&] { Decrypt(odd.Container(), *wrong); }), 52) << size;
  }

  // A package size beyond the enciphered bytes.
  for (const TStreams* source : {&agile, &standard}) {
    TStreams longer = *source;
    // The stream's length includes its 8-byte size header, so the size claimed is 8 more than the
    // enciphered bytes that follow. Only the low four bytes are written; the upper ones are
    // already zero for a package this small.
    PutU32(longer.Package, 0, static_cast<uint32_t>(longer.Package.size()));
    auto data = WithPassword(u"Secret 1");
    EXPECT_EQ(XlsCode([&] { Decrypt(longer.Container(), *data); }), 4);
  }

  // Without a cipher factory nothing can be opened.
  auto data = WithPassword(u"Secret 1");
  // The password is right and the streams are undamaged, so the missing factory is the sole reason
  // to fail.
  data->CipherFactory = nullptr;
  EXPECT_EQ(ErrorText([&] { Decrypt(agile.Container(), *data); }),
            "No encryption factory is assigned. Without it, Sarvex can't read encrypted files.");
}

// The package's HMAC guards every byte of the stored stream: bytes appended past the package
// (which leave the plain package intact), a changed segment, and a damaged or missing HMAC are
// all refused as an invalid file.
TEST(EncryptedPackageTest, RefusesPackagesFailingTheirIntegrityCheck) {
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-cryptography or python3-msoffcrypto-tool is missing";
  for (const char* form : {AgileArgs, "agile SHA1 128 CFB 100"}) {
    const TStreams& agile = Encrypted("Secret 1", form);
    ASSERT_FALSE(agile.Info.empty()) << form;
    const std::string info(agile.Info.begin(), agile.Info.end());
    // The attribute searches below begin at this element, so they can't match text earlier in the
    // description.
    const size_t start = info.find("<dataIntegrity");
    const size_t end = info.find("/>", start) + 2;
    // 20 is the length of encryptedHmacValue=" and 18 that of encryptedHmacKey=", so both
    // positions point at the first Base64 character inside the quotes.
    const size_t value = info.find("encryptedHmacValue=\"", start) + 20;
    const size_t key = info.find("encryptedHmacKey=\"", start) + 18;
    const auto edited = [&](size_t at, size_t count, const std::string& with) {
      std::string s = info;
      s.replace(at, count, with);
      return Bytes(s.begin(), s.end());
    };
    const auto flipped = [&](Bytes package, size_t at) {
      package[at] ^= 1;
      return package;
    };
    Bytes appended = agile.Package;
    // The addition is one whole cipher block, so the stream's length stays a multiple of the block
    // size apart from its header.
    appended.insert(appended.end(), 16, 0);
    struct TCase {
      const char* Name;
      Bytes Info;
      Bytes Package;
    };
    // Offset 5000 less the 8-byte size header is 4992, which is byte 896 of the second segment.
    // Offset 6 is in the upper half of the size. Four Base64 characters stand for 3 bytes: "AAAA"
    // changes the start of the HMAC value but keeps its length, while it leaves the HMAC key just
    // 3 bytes long.
    const TCase cases[] = {
        {"16 bytes appended", agile.Info, appended},
        {"a changed segment byte", agile.Info, flipped(agile.Package, 5000)},
        {"a changed size header byte", agile.Info, flipped(agile.Package, 6)},
        {"no dataIntegrity", edited(start, end - start, ""), agile.Package},
        {"another HMAC value", edited(value, 4, "AAAA"), agile.Package},
        {"HMAC key cut short", edited(key, info.find('"', key) - key, "AAAA"), agile.Package},
        {"empty HMAC value", edited(value, info.find('"', value) - value, ""), agile.Package},
    };
    for (const TCase& c : cases) {
      TStreams damaged{c.Info, c.Package};
      auto data = WithPassword(u"Secret 1");
      // The password is right in each case, so 4 and not 52 shows that the check on the package
      // refused it.
      EXPECT_EQ(XlsCode([&] { Decrypt(damaged.Container(), *data); }), 4) << form << ": " << c.Name;
    }
  }
}

TEST(EncryptedPackageTest, RecognisesOnlyContainersWithBothStreams) {
  // The contents are meaningless on purpose: a file is recognised without its description being
  // valid.
  const Bytes info(16, 1), package(16, 2);
  const Bytes both =
      sarvex::test::BuildCfb({{u"EncryptionInfo", 2, info, 0}, {u"EncryptedPackage", 2, package, 0}}).Bytes;
  const Bytes onlyInfo = sarvex::test::BuildCfb({{u"EncryptionInfo", 2, info, 0}}).Bytes;
  const Bytes workbook = sarvex::test::BuildCfb({{u"Workbook", 2, sarvex::test::Pattern(100, 3), 0}}).Bytes;
  const Bytes zip{0x50, 0x4B, 0x03, 0x04, 0, 0, 0, 0};
  Bytes damaged = both;
  // Leaves the 512-byte header of the compound file and 88 bytes after it, so the file starts
  // correctly but its directory can't be read in full. It must give false, not an exception.
  damaged.resize(600);
  const std::pair<const char*, const Bytes*> cases[] = {
      {"both streams", &both}, {"EncryptionInfo only", &onlyInfo}, {"workbook", &workbook},
      {"zip", &zip},           {"cut compound file", &damaged}};
  for (const auto& [name, bytes] : cases) {
    TReadOnlyMemoryStream s(*bytes);
    s.SetPosition(2);
    s.SetPosition(0);
    // The pointers are compared, so true is expected for the first case and false for the rest.
    EXPECT_EQ(EncryptedDocReader::IsValidFile(s), bytes == &both) << name;
    // The check must leave the stream at the start, so that the caller can go on to open the same
    // stream.
    EXPECT_EQ(s.Position(), 0) << name;
  }
}

TEST(EncryptedPackageTest, CorpusPackagesMatchAnotherDecryptor) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  if (!HavePython()) MORVAINE_SKIP_MISSING() << "python3-msoffcrypto-tool is missing";
  const std::pair<const char*, const char*> files[] = {
      {"edr-agile_AES256_SHA512_CBC_pwd_password.xlsx", "password"},
      {"edr-standard_AES128_SHA1_ECB_pwd_password.xlsx", "password"},
      {"poi-protected_passtika.xlsx", "tika"},
  };
  morvaine::test::TTempDir tmp;
  for (const auto& [name, password] : files) {
    const fs::path file = dir / name;
    const fs::path expected = tmp.Path / (std::string(name) + ".plain");
    // The file, the password and the output path are passed as arguments 1 to 3 and not built into
    // the Python code. The output is complete once the interpreter has exited, and it is read
    // after that.
    const auto run = morvaine::test::Shell(
        "/usr/bin/python3 -c \"import msoffcrypto,sys; f=msoffcrypto.OfficeFile(open(sys.argv[1],'rb')); "
        "f.load_key(password=sys.argv[2]); f.decrypt(open(sys.argv[3],'wb'))\" '" +
        file.string() + "' '" + password + "' '" + expected.string() + "'");
    ASSERT_EQ(run.Status, 0) << name;
    const Bytes container = ReadFile(file);
    auto data = WithPassword(morvaine::runtime::Utf8ToUtf16(password));
    // The expected bytes are what the other decryptor has just written, so the corpus needs no
    // plain copies.
    EXPECT_EQ(Decrypt(container, *data), ReadFile(expected)) << name;
    auto wrong = WithPassword(u"not it");
    EXPECT_EQ(XlsCode([&] { Decrypt(container, *wrong); }), 52) << name;
  }
}
