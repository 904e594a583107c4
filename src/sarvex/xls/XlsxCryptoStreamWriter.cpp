/*
 * Collects a package in FBuffer behind eight reserved bytes and turns it, at FinishEncryption,
 * into a compound file that opens with a password. The steps share FBuffer and two key objects:
 * EncryptStream replaces the plain package with ciphertext, CreateInfoStream describes the ciphers
 * and wraps the keys in XML, and two passes over a template container put both streams in place.
 * The order is fixed, because the HMAC in the XML is taken over the finished ciphertext. The key
 * objects carry state: a CalcDataIV or CalcKey call sets up what the next Encipher reads.
 */
#include "sarvex/xls/XlsxCryptoStreamWriter.h"

#include <algorithm>
#include <string>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/records/PasswordHash.h"
#include "sarvex/xls/EncryptionUtils.h"
#include "sarvex/xls/EncryptionVerifier.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::embedded {
extern const uint8_t EmptyEncryptedFile0[];
extern const size_t EmptyEncryptedFileSize0;
} // namespace sarvex::embedded

namespace sarvex {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::TSeekOrigin;

namespace {

constexpr std::u16string_view EncryptionNamespace = u"http://schemas.microsoft.com/office/2006/encryption";
constexpr std::u16string_view PasswordNamespace = u"http://schemas.microsoft.com/office/2006/keyEncryptor/password";
// A multiple of the 16-byte AES block, so a full segment keeps its length when enciphered and the
// next one stays at its offset.
constexpr int32_t SegmentSize = 4096;
constexpr int32_t HashSize = 20;

void PutBytes(TStream& stream, std::span<const uint8_t> bytes) {
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Enciphers bytes with a key and IV, the last block padded with zeros.
std::vector<uint8_t> Encipher(TEncryptionFactory* factory, TAesEngine& engine, std::span<const uint8_t> key,
                              std::span<const uint8_t> iv, std::span<const uint8_t> data) {
  // A new encryptor for each call starts the CBC chain afresh from iv. A 20-byte digest comes back
  // as 32 bytes, two AES blocks.
  return TEncryptionVerifier::EncryptBytes(factory, data, engine.CreateEncryptor(key, iv));
}

// Serves both keyData and encryptedKey, and must run while that element's start tag is still open.
// SHA1 here has to agree with the HashAlgorithm that FinishEncryption sets on both keys, or a
// reader would derive other keys and IVs.
void WriteAgileCipherParams(TXmlWriter& xml, TEncryptionFactory* factory, const TAgileEncryptionKey& key,
                            const TEncryptionParameters& parameters) {
  xml.WriteAttributeString(u"saltSize", Convert::ToString(static_cast<int32_t>(key.Salt.size())));
  xml.WriteAttributeString(u"blockSize", Convert::ToString(key.BlockSize));
  xml.WriteAttributeString(u"keyBits", Convert::ToString(TEncryptionUtils::CalcKeySizeInBits(parameters)));
  xml.WriteAttributeString(u"hashSize", Convert::ToString(HashSize));
  xml.WriteAttributeString(u"cipherAlgorithm", u"AES");
  xml.WriteAttributeString(u"cipherChaining", u"ChainingModeCBC");
  xml.WriteAttributeString(u"hashAlgorithm", u"SHA1");
  xml.WriteAttributeString(u"saltValue", EncryptionFactory(factory).EncodeBase64(key.Salt));
}

} // namespace

TXlsxCryptoStreamWriter::TXlsxCryptoStreamWriter(TStream& target, std::u16string password, int32_t encryptionAlgorithm,
                                                 TEncryptionFactory* factory)
    : FTarget(target), FPassword(std::move(password)), FEncryptionAlgorithm(encryptionAlgorithm), FFactory(factory) {
  // The size header is reserved up front, so a write before any seek lands after it.
  FBuffer.SetSize(DataStart);
  FBuffer.Seek(DataStart, TSeekOrigin::Beginning);
}

TXlsxCryptoStreamWriter::~TXlsxCryptoStreamWriter() { WipeSecret(FPassword); }

int32_t TXlsxCryptoStreamWriter::Read(void* buffer, int32_t count) { return FBuffer.Read(buffer, count); }

int32_t TXlsxCryptoStreamWriter::Write(const void* buffer, int32_t count) {
  // Once finished, FBuffer holds ciphertext, so plain bytes can no longer be added.
  if (FFinished) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return FBuffer.Write(buffer, count);
}

// Callers count from the package start, FBuffer from the header. Only an offset from the beginning
// needs DataStart added, as the other two bases are buffer positions already. Seek(100, Beginning)
// goes to 108 and returns 100.
int64_t TXlsxCryptoStreamWriter::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t to = FBuffer.Position();
  switch (origin) {
  case TSeekOrigin::Beginning: to = offset + DataStart; break;
  case TSeekOrigin::Current: to = FBuffer.Position() + offset; break;
  case TSeekOrigin::End: to = FBuffer.Size() + offset; break;
  }
  // A target before the package is raised to DataStart: from buffer position 12, an offset of -20
  // gives -8, becomes 8 and returns 0, leaving the header untouched.
  return FBuffer.Seek(std::max(to, DataStart), TSeekOrigin::Beginning) - DataStart;
}

TEncryptionParameters TXlsxCryptoStreamWriter::GetEncryptionParams(int32_t algorithm) {
  if (algorithm < 0 || algorithm > 2) XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported);
  TEncryptionParameters parameters = TEncryptionParameters::Create();
  // Holds the algorithm number, not a bit count; CalcKeySizeInBits turns it into bits, so 2 ends
  // as 256 bits and a 32-byte key.
  parameters.KeySize = algorithm;
  parameters.ChainingMode = ChainingModeCBC;
  return parameters;
}

std::unique_ptr<TStream> TXlsxCryptoStreamWriter::GetEmptyEncryptedFile() {
  return std::make_unique<TReadOnlyMemoryStream>(
      std::span<const uint8_t>(embedded::EmptyEncryptedFile0, embedded::EmptyEncryptedFileSize0));
}

// Example with 5000 bytes: the header starts 88 13, the first segment keeps its 4096 bytes, and
// the remaining 904 are padded to 912, so FBuffer ends at 8 + 4096 + 912 = 5016. The header still
// says 5000, which tells a reader where the padding begins.
void TXlsxCryptoStreamWriter::EncryptStream(TAesEngine& engine, TAgileEncryptionKey& packageKey) {
  // Taken before enciphering, as the padding may lengthen FBuffer.
  const int64_t size = FBuffer.Size() - DataStart;
  uint8_t header[DataStart] = {};
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
  FBuffer.Seek(0, TSeekOrigin::Beginning);
  FBuffer.Write(header, DataStart);
  // Segments are enciphered in place; only the last one can grow, to its padded length.
  std::vector<uint8_t> plain(SegmentSize);
  for (int64_t segment = 0;; ++segment) {
    const int64_t at = DataStart + segment * SegmentSize;
    FBuffer.Seek(at, TSeekOrigin::Beginning);
    const int32_t n = FBuffer.Read(plain.data(), SegmentSize);
    // Reached when the package is empty or an exact multiple of SegmentSize.
    if (n <= 0) break;
    // Derives the IV from the segment number, which lets a reader decipher a segment without the
    // ones before it.
    packageKey.CalcDataIV(segment);
    const std::vector<uint8_t> enciphered =
        Encipher(FFactory, engine, packageKey.Key, packageKey.IV, std::span<const uint8_t>(plain).first(static_cast<size_t>(n)));
    FBuffer.Seek(at, TSeekOrigin::Beginning);
    PutBytes(FBuffer, enciphered);
    if (n < SegmentSize) break;
  }
  std::fill(plain.begin(), plain.end(), uint8_t(0));
}

std::vector<uint8_t> TXlsxCryptoStreamWriter::GetInfoStreamXml(TAesEngine& engine, TAgileEncryptionKey& packageKey,
                                                               TAgileEncryptionKey& passwordKey,
                                                               const TEncryptionParameters& parameters) {
  TEncryptionFactory& factory = EncryptionFactory(FFactory);
  TMemoryStream out;
  {
    TXmlWriter xml(out, true);
    xml.WriteStartDocument(true, u"utf-8");
    xml.WriteStartElement(u"", u"encryption", EncryptionNamespace);
    xml.WriteAttributeString(u"xmlns", u"p", u"", PasswordNamespace);
    xml.WriteStartElement(u"keyData");
    WriteAgileCipherParams(xml, FFactory, packageKey, parameters);
    xml.WriteEndElement();

    // The HMAC covers the size header and every enciphered segment.
    std::vector<uint8_t> hmacKey = factory.GetRandomBytes(HashSize);
    packageKey.CalcDataIV(TAgileEncryptionVerifier::HmacKeyBlockKey());
    const std::vector<uint8_t> encryptedHmacKey = Encipher(FFactory, engine, packageKey.Key, packageKey.IV, hmacKey);
    // Needs the plain HMAC key, so it comes before that key is zeroed.
    const std::vector<uint8_t> hmac = factory.CreateHmac(HashSize * 8, hmacKey)->ComputeHash(FBuffer.Memory());
    std::fill(hmacKey.begin(), hmacKey.end(), uint8_t(0));
    packageKey.CalcDataIV(TAgileEncryptionVerifier::HmacValueBlockKey());
    const std::vector<uint8_t> encryptedHmacValue = Encipher(FFactory, engine, packageKey.Key, packageKey.IV, hmac);
    xml.WriteStartElement(u"dataIntegrity");
    xml.WriteAttributeString(u"encryptedHmacKey", factory.EncodeBase64(encryptedHmacKey));
    xml.WriteAttributeString(u"encryptedHmacValue", factory.EncodeBase64(encryptedHmacValue));
    xml.WriteEndElement();

    xml.WriteStartElement(u"keyEncryptors");
    xml.WriteStartElement(u"keyEncryptor");
    xml.WriteAttributeString(u"uri", PasswordNamespace);
    xml.WriteStartElement(u"p", u"encryptedKey", PasswordNamespace);
    xml.WriteAttributeString(u"spinCount", Convert::ToString(passwordKey.SpinCount));
    WriteAgileCipherParams(xml, FFactory, passwordKey, parameters);

    // A reader checks a password by deciphering this random input and the hash below, hashing the
    // input and comparing the two. The three CalcKey calls take different block keys, so each must
    // come before its own Encipher.
    const std::vector<uint8_t> verifierInput = factory.GetRandomBytes(static_cast<int32_t>(passwordKey.Salt.size()));
    passwordKey.CalcKey(TAgileEncryptionVerifier::VerifierHashInputBlockKey(), nullptr);
    xml.WriteAttributeString(u"encryptedVerifierHashInput",
                             factory.EncodeBase64(Encipher(FFactory, engine, passwordKey.Key, passwordKey.IV, verifierInput)));
    passwordKey.CalcKey(TAgileEncryptionVerifier::VerifierHashValueBlockKey(), nullptr);
    xml.WriteAttributeString(u"encryptedVerifierHashValue",
                             factory.EncodeBase64(Encipher(FFactory, engine, passwordKey.Key, passwordKey.IV,
                                                           passwordKey.Hash(verifierInput))));
    // Wraps the random package key under the password; a reader with the right password gets it
    // back from here. A 24-byte key is padded to 32 bytes.
    passwordKey.CalcKey(TAgileEncryptionVerifier::KeyValueBlockKey(), nullptr);
    xml.WriteAttributeString(u"encryptedKeyValue",
                             factory.EncodeBase64(Encipher(FFactory, engine, passwordKey.Key, passwordKey.IV, packageKey.Key)));
    xml.WriteEndElement();
    xml.WriteEndElement();
    xml.WriteEndElement();
    xml.WriteEndElement();
    xml.WriteEndDocument();
    xml.Flush();
  }
  return std::vector<uint8_t>(out.Memory().begin(), out.Memory().end());
}

std::vector<uint8_t> TXlsxCryptoStreamWriter::CreateInfoStream(TAesEngine& engine, TAgileEncryptionKey& packageKey,
                                                               TAgileEncryptionKey& passwordKey,
                                                               const TEncryptionParameters& parameters) {
  std::vector<uint8_t> info{4, 0, 4, 0, 0x40, 0, 0, 0};
  const std::vector<uint8_t> xml = GetInfoStreamXml(engine, packageKey, passwordKey, parameters);
  // Leaves 4106 - 8 = 4098 bytes for the XML. Without this check the resize below would cut a
  // longer document short instead of padding it.
  if (xml.size() > static_cast<size_t>(InfoStreamSize) - info.size()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  info.insert(info.end(), xml.begin(), xml.end());
  info.resize(InfoStreamSize, 0x20);
  return info;
}

void TXlsxCryptoStreamWriter::FinishEncryption() {
  if (FFinished) XlsMessages::ThrowException(XlsErr::ErrInternal);
  const std::u16string& password = FPassword;
  // A password the readers refuse would leave a file nobody can open.
  if (password.empty()) XlsMessages::ThrowException(XlsErr::ErrInvalidPassword);
  if (password.size() > 255) XlsMessages::ThrowException(XlsErr::ErrPasswordTooLong);
  // The package is at most 4 GiB: its size header keeps the low 4 bytes only.
  if (FBuffer.Size() - DataStart > static_cast<int64_t>(UINT32_MAX)) XlsMessages::ThrowException(XlsErr::ErrInternal);

  const TEncryptionParameters parameters = GetEncryptionParams(FEncryptionAlgorithm);
  std::unique_ptr<TAesEngine> engine = TEncryptionUtils::CreateEngine(FFactory, parameters);
  const int32_t keyBytes = TEncryptionUtils::CalcKeySizeInBits(parameters) / 8;
  // The empty password has no bearing on the data key, which is replaced with random bytes below.
  std::unique_ptr<TAgileEncryptionKey> packageKey = TAgileEncryptionKey::CreateForWriting(FFactory, u"", keyBytes);
  packageKey->HashAlgorithm = u"SHA1";
  packageKey->Key = TEncryptionUtils::GetRandom(FFactory, keyBytes);
  std::unique_ptr<TAgileEncryptionKey> passwordKey = TAgileEncryptionKey::CreateForWriting(FFactory, password, keyBytes);
  passwordKey->HashAlgorithm = u"SHA1";

  EncryptStream(*engine, *packageKey);
  const std::vector<uint8_t> info = CreateInfoStream(*engine, *packageKey, *passwordKey, parameters);

  // The template's streams with the new "EncryptionInfo", then with the enciphered package.
  TMemoryStream withInfo;
  {
    std::unique_ptr<TStream> empty = GetEmptyEncryptedFile();
    TOle2File templateFile(*empty);
    // Each pass replaces one named stream, so the first result goes to memory and serves as the
    // source of the second.
    templateFile.PrepareForWrite(withInfo, u"EncryptionInfo", {});
    templateFile.WriteRaw(info, static_cast<int32_t>(info.size()));
    templateFile.FinishStream();
  }
  withInfo.Seek(0, TSeekOrigin::Beginning);
  // Set before the target is first touched, so a failure from here on cannot be followed by
  // another Write or FinishEncryption.
  FFinished = true;
  TOle2File output(withInfo);
  output.PrepareForWrite(FTarget, u"EncryptedPackage", {});
  // Goes to FBuffer directly rather than through this class's Seek, so the copy includes the size
  // header.
  FBuffer.Seek(0, TSeekOrigin::Beginning);
  TEncryptionUtils::CopyStream(FBuffer, output);
  output.FinishStream();
}

} // namespace sarvex
