/*
 * Turns a compound file that holds an enciphered OOXML package into a stream of plain bytes.
 * Decrypt reads the version and flags of the description and takes the standard or the agile path;
 * both parse their parameters, let CheckPassword fill in the key and end in DecryptStream. The
 * agile path also verifies the HMAC before it hands out any data. The compound file has one
 * selected stream and one position shared by these steps, so a step that needs the package selects
 * it again. Compound file and key are passed by reference and given up only when DecryptStream
 * builds its result, which then deciphers segments on demand.
 */
#include "sarvex/xls/EncryptedDocReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/xls/EncryptionUtils.h"

namespace sarvex {

using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::TSeekOrigin;

namespace {

constexpr std::u16string_view EncryptionInfoName = u"EncryptionInfo";
constexpr std::u16string_view EncryptedPackageName = u"EncryptedPackage";
// Bytes of the size field in front of the first segment, so segment 0 starts at stream offset 8.
constexpr int32_t PackageHeaderSize = 8;

[[noreturn]] void FileInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }
[[noreturn]] void Unsupported() { XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported); }

// Reads little-endian whatever the host's byte order: 01 02 00 00 gives 0x201. A read past the end
// raises the invalid-file error, so a successful call also proves that at + 4 bytes exist; callers
// subtract from the size on the strength of that.
uint32_t U32(std::span<const uint8_t> bytes, size_t at) {
  if (at + 4 > bytes.size()) FileInvalid();
  // The top byte is widened to unsigned before the shift, as a promoted int shifted by 24 could
  // reach the sign bit.
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t U16(std::span<const uint8_t> bytes, size_t at) {
  if (at + 2 > bytes.size()) FileInvalid();
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The buffer takes the full stream length, so the stream must be freshly selected, with nothing
// read from it yet.
std::vector<uint8_t> ReadSelected(TOle2File& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Length()));
  file.Read(bytes);
  return bytes;
}

// Puts the stream back where it was on every way out.
class TPositionKeeper {
public:
  explicit TPositionKeeper(TStream& stream) : FStream(stream), FPosition(stream.Position()) {}
  // Destructors are noexcept by default, so an exception leaving this one would end the program; a
  // failed restore is therefore swallowed.
  ~TPositionKeeper() {
    try {
      FStream.SetPosition(FPosition);
    } catch (...) {
    }
  }

private:
  TStream& FStream;
  int64_t FPosition;
};

// The selected stream of a compound file, read from its position to its end.
class TSelectedStream : public TStream {
public:
  explicit TSelectedStream(TOle2File& file) : FFile(file) {}
  // Returns 0 at the end of the stream, which is what stops the HMAC's read loop. With 100 bytes
  // left, a request for 8192 gives 100.
  int32_t Read(void* buffer, int32_t count) override {
    const int64_t left = FFile.Length() - FFile.Position();
    // A negative count is raised to 0 first, because clamp needs an upper bound that is not below
    // the lower one.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(left, 0, std::max(count, 0)));
    if (n > 0) FFile.Read(static_cast<uint8_t*>(buffer), n);
    return n;
  }
  int32_t Write(const void*, int32_t) override { XlsMessages::ThrowException(XlsErr::ErrInternal); }
  // Only the query for the current position is supported, offset 0 from Current; the stream cannot
  // be moved.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset != 0 || origin != TSeekOrigin::Current) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return FFile.Position();
  }
  int64_t Size() const override { return FFile.Length(); }

private:
  TOle2File& FFile;
};

// Deciphers one of the two integrity values with the data key; a value shorter than the hash
// is damaged.
std::vector<uint8_t> DecipherIntegrityValue(TEncryptionKey& dataKey, TAesEngine& engine,
                                            const std::vector<uint8_t>& blockKey, std::span<const uint8_t> enciphered) {
  // The key must be an agile one, since the cast below is unchecked; ReadAgileEncryptionInfo
  // passes such a key.
  const auto hashSize = static_cast<int32_t>(dataKey.HashSizeBytes());
  if (static_cast<int64_t>(enciphered.size()) < hashSize) FileInvalid();
  // This overwrites the key's IV with the one for the given block key. Whoever uses the key for
  // package data afterwards has to compute the IV again.
  static_cast<TAgileEncryptionKey&>(dataKey).CalcDataIV(blockKey);
  // The enciphered value may be longer than the hash, as it fills whole cipher blocks: a 20-byte
  // SHA-1 value takes 32 bytes. Only the hash length is asked for.
  std::vector<uint8_t> plain = TEncryptionVerifier::DecryptBytes(
      dataKey.Factory(), engine.CreateDecryptor(dataKey.Key, dataKey.IV), enciphered, hashSize);
  if (static_cast<int32_t>(plain.size()) != hashSize) FileInvalid();
  return plain;
}

// Compares without stopping at the first difference.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint8_t diff = 0;
  // A differing bit stays set in diff once it is found, so zero at the end means that all pairs
  // matched, and the running time does not show where a mismatch lies.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

} // namespace

// ---- the plain package stream ----

TXlsxCryptoStreamReader::TXlsxCryptoStreamReader(std::unique_ptr<TOle2File> compoundFile,
                                                 std::unique_ptr<TEncryptionKey> key, TCryptoTransformRef decryptor,
                                                 std::unique_ptr<TAesEngine> engine, int64_t size)
    : FSize(size), FCompoundFile(std::move(compoundFile)), FDecryptor(std::move(decryptor)), FEngine(std::move(engine)),
      FKey(std::move(key)) {}

TXlsxCryptoStreamReader::~TXlsxCryptoStreamReader() { std::fill(FBuffer.begin(), FBuffer.end(), uint8_t(0)); }

// Fills FBuffer with the plain bytes of one segment and does nothing if that segment is already
// there, so small sequential reads decipher each segment once. Segment 2 starts at 8 + 2 * 4096 =
// 8200.
void TXlsxCryptoStreamReader::ReadSegment(int64_t segment) {
  if (segment == FCurrentSegment) return;
  const int64_t start = PackageHeaderSize + static_cast<int64_t>(SegmentSize) * segment;
  FCompoundFile->SetPosition(start);
  // The last segment may be shorter than 4096 bytes. Bytes of FBuffer behind it are left over from
  // an earlier segment, but Read does not reach them, because DecryptStream refuses a size larger
  // than the enciphered data.
  const int64_t available = std::min<int64_t>(SegmentSize, FCompoundFile->Length() - start);
  std::vector<uint8_t> enciphered(static_cast<size_t>(std::max<int64_t>(available, 0)));
  FCompoundFile->Read(enciphered);
  TCryptoTransformRef decryptor = FDecryptor;
  // No shared decryptor means that the IV depends on the segment number. Deriving it here lets
  // segments be read in any order.
  if (!decryptor) {
    FKey->CalcDataIV(segment);
    decryptor = FEngine->CreateDecryptor(FKey->Key, FKey->IV);
  }
  // The crypto stream borrows this source, so the source must be declared first and outlive it.
  TReadOnlyMemoryStream source(enciphered);
  auto crypto = EncryptionFactory(FKey->Factory()).CreateCryptoStream(source, decryptor, 0);
  // Invalidate first, so that a failure does not leave a half-filled buffer marked as current.
  FCurrentSegment = -1;
  int32_t done = 0;
  const auto want = static_cast<int32_t>(enciphered.size());
  // One Read may give fewer bytes than asked for, so the loop goes on until the segment is full or
  // the source ends.
  while (done < want) {
    const int32_t n = crypto->Read(FBuffer.data() + done, want - done);
    if (n <= 0) break;
    done += n;
  }
  // Leaving here keeps FCurrentSegment at -1, so the next read of this segment deciphers it again.
  if (done < want) FileInvalid();
  FCurrentSegment = segment;
}

// Cuts the request to what is left of the plain size, then copies segment by segment. At position
// 4900 of 5000, a request for 200 returns 100; at the end it returns 0.
int32_t TXlsxCryptoStreamReader::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (FPosition + count > FSize) count = static_cast<int32_t>(std::max<int64_t>(FSize - FPosition, 0));
  int64_t p = FPosition;
  FPosition += count;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t copied = 0;
  while (copied < count) {
    ReadSegment(p / SegmentSize);
    const auto offset = static_cast<int32_t>(p % SegmentSize);
    // Stops at the segment border: 20 bytes from position 4090 are 6 from segment 0 and then 14
    // from offset 0 of segment 1.
    const int32_t n = std::min(count - copied, SegmentSize - offset);
    std::memcpy(out + copied, FBuffer.data() + offset, static_cast<size_t>(n));
    copied += n;
    p += n;
  }
  return count;
}

int32_t TXlsxCryptoStreamReader::Write(const void*, int32_t) { XlsMessages::ThrowException(XlsErr::ErrInternal); }

// All three origins go through SetPosition, so an offset that leads outside the package throws and
// leaves the position as it was.
int64_t TXlsxCryptoStreamReader::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::Beginning: SetPosition(offset); break;
  case TSeekOrigin::Current: SetPosition(FPosition + offset); break;
  case TSeekOrigin::End: SetPosition(FSize + offset); break;
  }
  return FPosition;
}

// A position equal to FSize is allowed; reads from there return 0. Nothing is deciphered until the
// next Read.
void TXlsxCryptoStreamReader::SetPosition(int64_t position) {
  if (position < 0) throw ESarvexException(XlsMessages::GetString(XlsErr::ErrExcelInvalid));
  if (position > FSize) throw ESarvexException(XlsMessages::GetString(XlsErr::ErrEofReached, {position - FSize}));
  FPosition = position;
}

// ---- the reader ----

bool EncryptedDocReader::IsValidFile(TStream& stream) {
  // Declared before the compound file, so it is destroyed after it and its restore is the last
  // thing done to the stream.
  TPositionKeeper keeper(stream);
  try {
    TOle2File file(stream, true);
    if (file.NotXls97()) return false;
    return file.SelectStream(EncryptionInfoName, true) && file.SelectStream(EncryptedPackageName, true);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the file, so it is not turned into false. This
    // handler must stand before the next one, which would catch bad_alloc as well.
    throw;
  } catch (const std::exception&) {
    // A damaged compound file is no encrypted package either.
    return false;
  }
}

std::unique_ptr<TXlsxCryptoStreamReader> EncryptedDocReader::Decrypt(TStream& stream, TEncryptionData& encryption) {
  auto file = std::make_unique<TOle2File>(stream);
  file->SelectStream(EncryptionInfoName);
  const std::vector<uint8_t> info = ReadSelected(*file);
  // Both formats share an 8-byte prefix: major version at 0, minor at 2, flags at 4. What follows
  // is binary in the standard form and XML in the agile one.
  const uint16_t major = U16(info, 0);
  const uint16_t minor = U16(info, 2);
  const uint32_t flags = U32(info, 4);
  if ((major == 3 || major == 4) && minor == 2) {
    // Flags 0x10 mark external encryption, which needs a provider of its own.
    if (flags == 0x10) Unsupported();
    return ReadStandardEncryptionInfo(file, info, encryption);
  }
  // Versions 3.2 and 4.2 have left by now. Only 4.4 with flags of exactly 0x40 is taken as agile;
  // other combinations end in the unsupported error.
  if (major == 4 && minor == 4 && flags == 0x40) return ReadAgileEncryptionInfo(file, info, encryption);
  Unsupported();
}

int32_t EncryptedDocReader::GetStandardEncAlg(uint32_t algId) {
  switch (algId) {
  // The three cases are AES with 128, 192 and 256 bits, and the results are the same KeySize
  // values that ReadAgileCipherParams sets for those lengths.
  case 0x660E: return 0;
  case 0x660F: return 1;
  case 0x6610: return 2;
  default: XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
  }
}

std::vector<uint8_t> EncryptedDocReader::ReadStandardSalt(std::span<const uint8_t> verifier) {
  const uint32_t saltSize = U32(verifier, 0);
  // U32 has shown that 4 bytes exist, so the subtraction cannot wrap. A salt size of 0 passes and
  // gives an empty salt.
  if (saltSize > verifier.size() - 4) FileInvalid();
  const auto salt = verifier.subspan(4, saltSize);
  return std::vector<uint8_t>(salt.begin(), salt.end());
}

std::unique_ptr<TStandardEncryptionVerifier> EncryptedDocReader::ReadStandardVerifier(std::span<const uint8_t> verifier) {
  // The offsets are fixed and assume a 16-byte salt: size 0 to 3, salt 4 to 19, verifier 20 to 35,
  // hash size 36 to 39, verifier hash 40 to 71, together 72 bytes.
  if (verifier.size() < 72) FileInvalid();
  auto result = std::make_unique<TStandardEncryptionVerifier>();
  std::copy_n(verifier.begin() + 20, 16, result->EncryptedVerifier.begin());
  // Capped at the largest int32_t, so that a huge stored value does not turn negative in the cast.
  result->VerifierHashSize = static_cast<int32_t>(std::min<uint32_t>(U32(verifier, 36), 0x7FFFFFFF));
  std::copy_n(verifier.begin() + 40, 32, result->EncryptedVerifierHash.begin());
  return result;
}

std::unique_ptr<TXlsxCryptoStreamReader> EncryptedDocReader::ReadStandardEncryptionInfo(
    std::unique_ptr<TOle2File>& compoundFile, std::span<const uint8_t> info, TEncryptionData& encryption) {
  // Reading at offset 8 proves that 12 bytes exist, which keeps the size() - 12 below from
  // wrapping. The least header size of 20 covers the key size field at 16 to 19.
  const uint32_t headerSize = U32(info, 8);
  // AlgID and KeySize lie inside the header; the verifier follows it.
  if (headerSize < 20 || headerSize > info.size() - 12) FileInvalid();
  const auto header = info.subspan(12, headerSize);
  const int32_t keySize = GetStandardEncAlg(U32(header, 8));
  const uint32_t keyBits = U32(header, 16);
  const TEncryptionParameters parameters = TEncryptionParameters::CreateStandard(keySize);
  const auto verifierBytes = info.subspan(12 + headerSize);
  std::unique_ptr<TStandardEncryptionVerifier> verifier = ReadStandardVerifier(verifierBytes);
  std::unique_ptr<TEncryptionKey> key = std::make_unique<TStandardEncryptionKey>(
      encryption.CipherFactory, ReadStandardSalt(verifierBytes), static_cast<int32_t>(keyBits / 8));
  // The -1 stands where the agile path passes the length of its separate data key. Here the key
  // that the password check fills in deciphers the package itself.
  CheckPassword(encryption, *verifier, parameters, -1, *key);
  return DecryptStream(compoundFile, parameters, key, encryption.CipherFactory);
}

// Serves both the package data and the password key, which may use different settings. The
// engine's settings go to parameters, while sizes, hash and salt go to key. The reader must still
// stand on the element, as it is not moved here.
void EncryptedDocReader::ReadAgileCipherParams(TXmlReader& reader, TEncryptionFactory* factory,
                                               TEncryptionParameters& parameters, TEncryptionKey& key) {
  const int32_t saltSize = Convert::ToInt32(reader.GetAttribute(u"saltSize"));
  const int32_t blockSize = Convert::ToInt32(reader.GetAttribute(u"blockSize"));
  // AES has a block of 16 bytes at each key length, so another block size cannot be met.
  if (blockSize != 16) Unsupported();
  key.BlockSize = blockSize;
  const int32_t keyBits = Convert::ToInt32(reader.GetAttribute(u"keyBits"));
  switch (keyBits) {
  case 128: parameters.KeySize = 0; break;
  case 192: parameters.KeySize = 1; break;
  case 256: parameters.KeySize = 2; break;
  default: Unsupported();
  }
  key.KeySize = keyBits / 8;
  if (reader.GetAttribute(u"cipherAlgorithm") != u"AES") Unsupported();
  const std::u16string chaining = reader.GetAttribute(u"cipherChaining");
  if (chaining == u"ChainingModeCBC") parameters.ChainingMode = ChainingModeCBC;
  else if (chaining == u"ChainingModeCFB") parameters.ChainingMode = ChainingModeCFB;
  else Unsupported();
  std::u16string hash = reader.GetAttribute(u"hashAlgorithm");
  // These names cover the digest sizes the built-in factory offers: 160, 256 and 512 bits.
  if (hash != u"SHA1" && hash != u"SHA-1" && hash != u"SHA256" && hash != u"SHA512") Unsupported();
  key.HashAlgorithm = std::move(hash);
  std::vector<uint8_t> salt = EncryptionFactory(factory).DecodeBase64(reader.GetAttribute(u"saltValue"));
  // The declared size must agree with the decoded bytes: saltSize 16 with a value that decodes to
  // 12 bytes is refused.
  if (salt.empty() || static_cast<int64_t>(salt.size()) != saltSize) Unsupported();
  key.Salt = std::move(salt);
}

std::unique_ptr<TXlsxCryptoStreamReader> EncryptedDocReader::ReadAgileEncryptionInfo(
    std::unique_ptr<TOle2File>& compoundFile, std::span<const uint8_t> info, TEncryptionData& encryption) {
  TEncryptionFactory* factory = encryption.CipherFactory;
  // Decrypt has already read the flags at 4 to 7, so at least 8 bytes exist and the XML part may
  // be empty but not out of range.
  TReadOnlyMemoryStream xml(info.subspan(8));
  TXmlReader reader(xml);
  TEncryptionParameters dataParameters = TEncryptionParameters::Create();
  TEncryptionParameters keyParameters = TEncryptionParameters::Create();
  std::unique_ptr<TEncryptionKey> dataKey = std::make_unique<TAgileEncryptionKey>(factory);
  TAgileEncryptionKey passwordKey(factory);
  TAgileEncryptionVerifier verifier;

  reader.Read();
  reader.ReadStartElement(u"encryption");
  // Attributes have to be taken before ReadStartElement moves the reader past their element. The
  // same order is kept for dataIntegrity below.
  ReadAgileCipherParams(reader, factory, dataParameters, *dataKey);
  reader.ReadStartElement(u"keyData");
  // Without its HMAC a package could be changed unnoticed: refuse it.
  if (reader.LocalName() != u"dataIntegrity" || reader.IsEndElement()) FileInvalid();
  const std::vector<uint8_t> encryptedHmacKey = EncryptionFactory(factory).DecodeBase64(reader.GetAttribute(u"encryptedHmacKey"));
  const std::vector<uint8_t> encryptedHmacValue =
      EncryptionFactory(factory).DecodeBase64(reader.GetAttribute(u"encryptedHmacValue"));
  reader.ReadStartElement(u"dataIntegrity");
  reader.ReadStartElement(u"keyEncryptors");
  reader.ReadStartElement(u"keyEncryptor");

  passwordKey.SpinCount = Convert::ToInt32(reader.GetAttribute(u"spinCount"));
  // Tested before CheckPassword, where the password hashing would spend these rounds.
  if (passwordKey.SpinCount > MaxEncryptionSpinCount) Unsupported();
  ReadAgileCipherParams(reader, factory, keyParameters, passwordKey);
  TEncryptionFactory& decoder = EncryptionFactory(factory);
  verifier.EncryptedVerifierHashInput = decoder.DecodeBase64(reader.GetAttribute(u"encryptedVerifierHashInput"));
  verifier.EncryptedVerifierHashValue = decoder.DecodeBase64(reader.GetAttribute(u"encryptedVerifierHashValue"));
  verifier.EncryptedKeyValue = decoder.DecodeBase64(reader.GetAttribute(u"encryptedKeyValue"));

  // The data key's length goes along because the verifier also has to recover that key from
  // EncryptedKeyValue. On return passwordKey.Key holds the package's key, which is copied to
  // dataKey below.
  CheckPassword(encryption, verifier, keyParameters, dataKey->KeySize, passwordKey);
  dataKey->Key = passwordKey.Key;
  dataKey->Password = passwordKey.Password;
  // Runs before a stream is built, so the caller receives no plain byte of a package whose HMAC
  // does not match.
  CheckIntegrity(*compoundFile, dataParameters, *dataKey, encryptedHmacKey, encryptedHmacValue);
  // CheckIntegrity left the IV of an HMAC value in the key; this puts back the one for segment 0.
  dataKey->CalcDataIV(0);
  return DecryptStream(compoundFile, dataParameters, dataKey, factory);
}

void EncryptedDocReader::CheckIntegrity(TOle2File& compoundFile, const TEncryptionParameters& dataParameters,
                                        TEncryptionKey& dataKey, std::span<const uint8_t> encryptedHmacKey,
                                        std::span<const uint8_t> encryptedHmacValue) {
  std::unique_ptr<TAesEngine> engine = TEncryptionUtils::CreateEngine(dataKey.Factory(), dataParameters);
  std::vector<uint8_t> hmacKey = DecipherIntegrityValue(dataKey, *engine, TAgileEncryptionVerifier::HmacKeyBlockKey(), encryptedHmacKey);
  const std::vector<uint8_t> expected = DecipherIntegrityValue(dataKey, *engine, TAgileEncryptionVerifier::HmacValueBlockKey(), encryptedHmacValue);
  // The factory takes the hash size in bits, so a 64-byte hash becomes 512.
  auto hmac = EncryptionFactory(dataKey.Factory()).CreateHmac(static_cast<int32_t>(dataKey.HashSizeBytes() * 8), hmacKey);
  // The built-in HMAC object holds its own copy of the key, so clearing this one does not disturb
  // the computation below.
  std::fill(hmacKey.begin(), hmacKey.end(), uint8_t(0));
  // The HMAC covers the whole stream as stored, size header included, read in pieces.
  compoundFile.SelectStream(EncryptedPackageName);
  TSelectedStream package(compoundFile);
  if (!SameBytes(hmac->ComputeHash(package), expected)) FileInvalid();
}

void EncryptedDocReader::CheckPassword(TEncryptionData& encryption, TEncryptionVerifier& verifier,
                                       const TEncryptionParameters& parameters, int32_t dataKeySize,
                                       TEncryptionKey& key) {
  // VerifyPass does more than test: on success the key is ready for use, so each early return
  // leaves a filled key behind.
  if (!encryption.DefaultPassword.empty() &&
      verifier.VerifyPass(encryption.DefaultPassword, parameters, dataKeySize, key))
    return;
  // The password given is tried first; the handler is asked only when it does not open the package.
  if (!encryption.Password.empty() && verifier.VerifyPass(encryption.Password, parameters, dataKeySize, key)) return;
  // Without a handler nobody is left to ask, so the password counts as wrong. With one, the
  // handler is asked a single time.
  if (!encryption.AssignedOnPassword()) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
  TOnPasswordEventArgs e(encryption.Get_Xls());
  encryption.OnPassword(e);
  // The answer stays in the encryption data for the caller, even if it proves wrong; the local
  // copy is the one used and wiped here.
  encryption.Password = e.Password;
  std::u16string password = std::move(e.Password);
  // A moved-from short string may still hold its characters in its internal buffer, so it is wiped
  // as well.
  WipeSecret(e.Password);
  // The outcome is kept in a variable so that the password is wiped before a wrong one raises the
  // error.
  const bool right = verifier.VerifyPass(password, parameters, dataKeySize, key);
  WipeSecret(password);
  if (!right) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
}

std::unique_ptr<TXlsxCryptoStreamReader> EncryptedDocReader::DecryptStream(std::unique_ptr<TOle2File>& compoundFile,
                                                                           const TEncryptionParameters& parameters,
                                                                           std::unique_ptr<TEncryptionKey>& key,
                                                                           TEncryptionFactory* factory) {
  // Needed on both paths: the standard one still has the description selected, and the agile one
  // has read the package to its end for the HMAC.
  compoundFile->SelectStream(EncryptedPackageName);
  const int64_t length = compoundFile->Length();
  // Below this length the size field itself is cut off. A stream of 4104 bytes leaves 4096 for
  // data, so a stored size of 5000 is refused further down.
  if (length < PackageHeaderSize) FileInvalid();
  std::array<uint8_t, PackageHeaderSize> header{};
  compoundFile->Read(header);
  // Only the low 4 bytes of the size are used.
  const int64_t size = U32(header, 0);
  // The plain package cannot be longer than the enciphered bytes that hold it.
  if (size > length - PackageHeaderSize) FileInvalid();
  std::unique_ptr<TAesEngine> engine = TEncryptionUtils::CreateEngine(factory, parameters);
  TCryptoTransformRef decryptor;
  // With a per-segment IV the decryptor stays null, which tells ReadSegment to make its own each
  // time.
  if (!key->PerSegmentIV) decryptor = engine->CreateDecryptor(key->Key, key->IV);
  // Ownership moves only here, after the checks; if one of them throws, the caller's pointers
  // still own the file and the key.
  return std::make_unique<TXlsxCryptoStreamReader>(std::move(compoundFile), std::move(key), std::move(decryptor),
                                                   std::move(engine), size);
}

} // namespace sarvex
