/*
 * Provides AES, hashes, HMAC, random bytes and Base64 for encrypted packages on top of OpenSSL.
 * The factory makes an engine; once key size, chaining and padding are set, the engine makes
 * transforms, and the crypto streams push their bytes through a transform in whole blocks. Short
 * final blocks are filled with zeros and OpenSSL's own padding is off, so the true length of the
 * data must be known from elsewhere. Failed OpenSSL calls become internal errors, while a key or
 * IV of the wrong length counts as a damaged file.
 */
#include "sarvex/xls/EncryptionFactory.h"

#include <algorithm>
#include <cstring>

#include "runtime/SharedLibrary.h"
#include "sarvex/core/LibCrypto.h"
#include "sarvex/core/MimeWriter.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {

[[noreturn]] void EncryptionFactoryUnsupported() { XlsMessages::ThrowException(XlsErr::ErrEncryptionNotSupported); }
[[noreturn]] void EncryptionFactoryFileInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// The factory admits only 160, 256 and 512 bits, so the last branch stands for 160, which is
// SHA-1.
const EVP_MD* Digest(int32_t bits) {
  const TLibCrypto& crypto = LibCrypto();
  return bits == 512 ? crypto.EVP_sha512() : bits == 256 ? crypto.EVP_sha256() : crypto.EVP_sha1();
}


struct TCipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { LibCrypto().EVP_CIPHER_CTX_free(ctx); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextDeleter>;

// Keeps a cipher context running across TransformBlock calls, so chained modes carry on from one
// piece to the next. TransformFinalBlock ends the run and returns the context to its starting
// state.
class TOpenSslTransform : public ICryptoTransform {
public:
  TOpenSslTransform(const EVP_CIPHER* cipher, std::span<const uint8_t> key, std::span<const uint8_t> iv, bool encrypt)
      : FCipher(cipher), FKey(key.begin(), key.end()), FIV(iv.begin(), iv.end()), FEncrypt(encrypt),
        FBlockSize(LibCrypto().EVP_CIPHER_get_block_size(cipher)), FCtx(LibCrypto().EVP_CIPHER_CTX_new()) {
    if (!FCtx) throw std::bad_alloc();
    // Fits the IV to what the cipher uses: 16 bytes for CBC and CFB, none for ECB, where the
    // vector becomes empty and Restart passes null.
    FIV.resize(static_cast<size_t>(LibCrypto().EVP_CIPHER_get_iv_length(cipher)), 0);
    Restart();
  }
  ~TOpenSslTransform() override { morvaine::runtime::SecureZero(FKey.data(), FKey.size()); }

  int32_t BlockSize() const override { return FBlockSize; }

  std::vector<uint8_t> TransformBlock(std::span<const uint8_t> data) override {
    // Only whole blocks are accepted, as padding belongs to the final call. Under CFB with 8-bit
    // feedback OpenSSL reports a block size of 1, so there any length passes.
    if (data.size() % static_cast<size_t>(FBlockSize) != 0) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return Update(data);
  }

  std::vector<uint8_t> TransformFinalBlock(std::span<const uint8_t> data) override {
    const size_t bs = static_cast<size_t>(FBlockSize);
    std::vector<uint8_t> padded(data.begin(), data.end());
    // Rounds up to whole blocks with zeros: 20 bytes become 32, 16 stay 16 and none stay none.
    padded.resize((padded.size() + bs - 1) / bs * bs, 0);
    std::vector<uint8_t> out = Update(padded);
    // Sets the same key and IV again, so that the transform can be used for another run.
    Restart();
    return out;
  }

private:
  void Restart() {
    const TLibCrypto& crypto = LibCrypto();
    // Padding is switched off along with each start. Otherwise OpenSSL would hold back the last
    // deciphered block and expect padding bytes in it.
    if (crypto.EVP_CipherInit_ex(FCtx.get(), FCipher, nullptr, FKey.data(), FIV.empty() ? nullptr : FIV.data(),
                                 FEncrypt ? 1 : 0) != 1 ||
        crypto.EVP_CIPHER_CTX_set_padding(FCtx.get(), 0) != 1)
      XlsMessages::ThrowException(XlsErr::ErrInternal);
  }

  std::vector<uint8_t> Update(std::span<const uint8_t> data) {
    // OpenSSL may write up to almost one block more than it is given in a call, so the buffer has
    // a spare block and is cut to the written length at the end.
    std::vector<uint8_t> out(data.size() + static_cast<size_t>(FBlockSize));
    int len = 0;
    size_t done = 0;
    // EVP takes int counts: large inputs go in pieces.
    for (size_t at = 0; at < data.size();) {
      // A piece of 2^30 bytes fits an int and is a multiple of 16, so splitting does not break a
      // block apart.
      const size_t piece = std::min<size_t>(data.size() - at, size_t(1) << 30);
      if (LibCrypto().EVP_CipherUpdate(FCtx.get(), out.data() + done, &len, data.data() + at, static_cast<int>(piece)) != 1)
        XlsMessages::ThrowException(XlsErr::ErrInternal);
      done += static_cast<size_t>(len);
      at += piece;
    }
    out.resize(done);
    return out;
  }

  const EVP_CIPHER* FCipher;
  // Key and IV are kept for the object's whole life because Restart needs them again.
  std::vector<uint8_t> FKey;
  std::vector<uint8_t> FIV;
  bool FEncrypt;
  int32_t FBlockSize;
  TCipherContext FCtx;
};

class TOpenSslAesEngine : public TAesEngine {
public:
  // The setters store without checking; an unset or unsupported value is refused when a transform
  // is made.
  void SetKeySize(int32_t bits) override { FKeyBits = bits; }
  void SetChainingMode(int32_t mode) override { FChaining = mode; }
  void SetPaddingMode(int32_t mode) override { FPadding = mode; }
  TCryptoTransformRef CreateEncryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) override {
    return Create(key, iv, true);
  }
  TCryptoTransformRef CreateDecryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) override {
    return Create(key, iv, false);
  }

private:
  const EVP_CIPHER* Cipher() const {
    // Maps the key length to an index for the cipher tables below; -1 marks a length that AES does
    // not have, including the initial 0.
    const int k = FKeyBits == 128 ? 0 : FKeyBits == 192 ? 1 : FKeyBits == 256 ? 2 : -1;
    if (k < 0) EncryptionFactoryUnsupported();
    const TLibCrypto& crypto = LibCrypto();
    switch (FChaining) {
    case ChainingModeCBC: return k == 0 ? crypto.EVP_aes_128_cbc() : k == 1 ? crypto.EVP_aes_192_cbc() : crypto.EVP_aes_256_cbc();
    case ChainingModeECB: return k == 0 ? crypto.EVP_aes_128_ecb() : k == 1 ? crypto.EVP_aes_192_ecb() : crypto.EVP_aes_256_ecb();
    // Cipher feedback with an 8-bit window, as encrypted documents use it.
    case ChainingModeCFB: return k == 0 ? crypto.EVP_aes_128_cfb8() : k == 1 ? crypto.EVP_aes_192_cfb8() : crypto.EVP_aes_256_cfb8();
    default: EncryptionFactoryUnsupported();
    }
  }

  TCryptoTransformRef Create(std::span<const uint8_t> key, std::span<const uint8_t> iv, bool encrypt) {
    // Zero padding is the one kind that TransformFinalBlock carries out, so it has to be set
    // explicitly; other modes are refused.
    if (FPadding != PaddingModeZeros) EncryptionFactoryUnsupported();
    const EVP_CIPHER* cipher = Cipher();
    // A key or IV of the wrong length comes from a damaged description of the encryption.
    if (key.size() != static_cast<size_t>(FKeyBits / 8)) EncryptionFactoryFileInvalid();
    // ECB uses no IV and skips this test. For the other modes a longer IV is accepted and its
    // first 16 bytes are used.
    if (FChaining != ChainingModeECB && iv.size() < static_cast<size_t>(LibCrypto().EVP_CIPHER_get_iv_length(cipher))) EncryptionFactoryFileInvalid();
    return std::make_shared<TOpenSslTransform>(cipher, key,
                                               FChaining == ChainingModeECB ? std::span<const uint8_t>() : iv.first(16),
                                               encrypt);
  }

  int32_t FKeyBits = 0;
  int32_t FChaining = 0;
  int32_t FPadding = 0;
};

class TOpenSslHash : public THashAlgorithm {
public:
  explicit TOpenSslHash(int32_t bits) : FBits(bits) {}
  int32_t HashSize() const override { return FBits; }
  std::vector<uint8_t> ComputeHash(std::span<const uint8_t> data) override {
    const EVP_MD* md = Digest(FBits);
    // Sized for the longest digest and then cut to the real length, such as 20 bytes for SHA-1 or
    // 64 for SHA-512.
    std::vector<uint8_t> digest(static_cast<size_t>(EVP_MAX_MD_SIZE));
    unsigned int len = 0;
    if (LibCrypto().EVP_Digest(data.data(), data.size(), digest.data(), &len, md, nullptr) != 1)
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    digest.resize(len);
    return digest;
  }

private:
  int32_t FBits;
};

struct TMacContextDeleter {
  void operator()(EVP_MAC_CTX* ctx) const noexcept { LibCrypto().EVP_MAC_CTX_free(ctx); }
};
struct TMacDeleter {
  void operator()(EVP_MAC* mac) const noexcept { LibCrypto().EVP_MAC_free(mac); }
};

class TOpenSslHmac : public THmac {
public:
  TOpenSslHmac(int32_t bits, std::span<const uint8_t> key) : FBits(bits), FKey(key.begin(), key.end()) {}
  ~TOpenSslHmac() override { morvaine::runtime::SecureZero(FKey.data(), FKey.size()); }

  // Hashes from the stream's current position until Read returns nothing, in pieces, so a large
  // package need not be in memory at once.
  std::vector<uint8_t> ComputeHash(TStream& stream) override {
    auto ctx = Start();
    uint8_t piece[8192];
    for (;;) {
      const int32_t n = stream.Read(piece, sizeof piece);
      if (n <= 0) break;
      if (LibCrypto().EVP_MAC_update(ctx.get(), piece, static_cast<size_t>(n)) != 1) XlsMessages::ThrowException(XlsErr::ErrInternal);
    }
    return Finish(*ctx);
  }

  std::vector<uint8_t> ComputeHash(std::span<const uint8_t> data) override {
    auto ctx = Start();
    if (LibCrypto().EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return Finish(*ctx);
  }

private:
  // Makes a new keyed context for each hash, so one object can compute several HMACs in a row
  // without any state between them.
  std::unique_ptr<EVP_MAC_CTX, TMacContextDeleter> Start() {
    const TLibCrypto& crypto = LibCrypto();
    // The context holds its own reference to the algorithm, so this handle may be released on
    // return.
    std::unique_ptr<EVP_MAC, TMacDeleter> mac(crypto.EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) XlsMessages::ThrowException(XlsErr::ErrInternal);
    std::unique_ptr<EVP_MAC_CTX, TMacContextDeleter> ctx(crypto.EVP_MAC_CTX_new(mac.get()));
    if (!ctx) throw std::bad_alloc();
    // The parameter constructor wants a writable string, so the digest's name is copied. The
    // buffer only has to last until EVP_MAC_init has read it.
    char digest[16];
    std::strncpy(digest, crypto.EVP_MD_get0_name(Digest(FBits)), sizeof digest - 1);
    digest[sizeof digest - 1] = 0;
    const OSSL_PARAM params[] = {crypto.OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                                 crypto.OSSL_PARAM_construct_end()};
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const uint8_t none = 0;
    if (crypto.EVP_MAC_init(ctx.get(), FKey.empty() ? &none : FKey.data(), FKey.size(), params) != 1)
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    return ctx;
  }

  static std::vector<uint8_t> Finish(EVP_MAC_CTX& ctx) {
    std::vector<uint8_t> out(static_cast<size_t>(EVP_MAX_MD_SIZE));
    size_t len = 0;
    if (LibCrypto().EVP_MAC_final(&ctx, out.data(), &len, out.size()) != 1) XlsMessages::ThrowException(XlsErr::ErrInternal);
    out.resize(len);
    return out;
  }

  int32_t FBits;
  std::vector<uint8_t> FKey;
};

// Reads the source through a transform: pieces of 8192 bytes, the last short block padded.
class TCryptoReadStream : public TStream {
public:
  TCryptoReadStream(TStream& source, TCryptoTransformRef transform) : FSource(source), FTransform(std::move(transform)) {}

  // Hands out bytes of FOut from FAt on and refills when they are used up. It returns less than
  // count only when the source has ended.
  int32_t Read(void* buffer, int32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
      if (FAt == FOut.size()) {
        if (!Fill()) break;
        // Fill may succeed without output when less than a block has gathered, so the buffer is
        // tested again before anything is copied.
        continue;
      }
      const auto n = static_cast<int32_t>(std::min<size_t>(FOut.size() - FAt, static_cast<size_t>(count - done)));
      std::memcpy(out + done, FOut.data() + FAt, static_cast<size_t>(n));
      FAt += static_cast<size_t>(n);
      done += n;
    }
    FPosition += done;
    return done;
  }
  int32_t Write(const void*, int32_t) override { XlsMessages::ThrowException(XlsErr::ErrInternal); }
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override {
    if (offset != 0 || origin != morvaine::runtime::TSeekOrigin::Current) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return FPosition;
  }
  // This is the source's size, before the transform; the bytes delivered can be more because of
  // padding.
  int64_t Size() const override { return FSource.Size(); }

private:
  // Moves one piece from the source through the transform. With 16-byte blocks and a 100-byte
  // source, the first call gives 96 bytes and keeps 4; the second finds the end, pads those 4 and
  // gives 16 more. A reader that wants just 100 bytes must ask for 100, as ReadSegment does.
  bool Fill() {
    FOut.clear();
    FAt = 0;
    if (FEnded) return false;
    const size_t bs = static_cast<size_t>(FTransform->BlockSize());
    uint8_t piece[8192];
    const int32_t n = FSource.Read(piece, sizeof piece);
    if (n > 0) FPending.insert(FPending.end(), piece, piece + n);
    // Only an empty read means the end. A short one does not, since a source may give fewer bytes
    // than asked for.
    if (n <= 0) {
      // The final block also starts the transform's chain again, for its next user.
      FEnded = true;
      FOut = FTransform->TransformFinalBlock(FPending);
      FPending.clear();
      return !FOut.empty();
    }
    // Complete blocks go through now and the remainder waits in FPending, so the transform sees no
    // partial block before the end.
    const size_t whole = FPending.size() / bs * bs;
    if (whole > 0) {
      FOut = FTransform->TransformBlock(std::span<const uint8_t>(FPending).first(whole));
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    return true;
  }

  TStream& FSource;
  TCryptoTransformRef FTransform;
  std::vector<uint8_t> FPending;
  std::vector<uint8_t> FOut;
  size_t FAt = 0;
  bool FEnded = false;
  int64_t FPosition = 0;
};

// Writes through a transform into the target; the last block goes out, zero-padded, on
// destruction.
class TCryptoWriteStream : public TStream {
public:
  TCryptoWriteStream(TStream& target, TCryptoTransformRef transform) : FTarget(target), FTransform(std::move(transform)) {}
  ~TCryptoWriteStream() override {
    try {
      // Write leaves less than one block pending, so this is at most one padded block. The target
      // and its storage must outlive this object.
      if (!FPending.empty()) Put(FTransform->TransformFinalBlock(FPending));
    } catch (...) {
      // A destructor cannot report the failure; the target is left short.
    }
  }

  int32_t Read(void*, int32_t) override { XlsMessages::ThrowException(XlsErr::ErrInternal); }
  // Reports all bytes as taken even if some are still waiting: of 20 bytes with 16-byte blocks, 16
  // go out and 4 wait for the next call or the destructor.
  int32_t Write(const void* buffer, int32_t count) override {
    if (count <= 0) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    FPending.insert(FPending.end(), in, in + count);
    const size_t bs = static_cast<size_t>(FTransform->BlockSize());
    const size_t whole = FPending.size() / bs * bs;
    if (whole > 0) {
      Put(FTransform->TransformBlock(std::span<const uint8_t>(FPending).first(whole)));
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    // Counts the bytes accepted from the caller, not those that have reached the target.
    FPosition += count;
    return count;
  }
  int64_t Seek(int64_t offset, morvaine::runtime::TSeekOrigin origin) override {
    if (offset != 0 || origin != morvaine::runtime::TSeekOrigin::Current) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return FPosition;
  }
  int64_t Size() const override { return FPosition; }

private:
  void Put(const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const auto piece = static_cast<int32_t>(std::min<size_t>(bytes.size() - at, 1u << 30));
      // The target may take only part of a piece, so the loop continues from where it stopped; a
      // write of nothing raises an error instead of looping forever.
      const int32_t n = FTarget.Write(bytes.data() + at, piece);
      if (n <= 0) throw EWriteError(u"Stream write error");
      at += static_cast<size_t>(n);
    }
  }

  TStream& FTarget;
  TCryptoTransformRef FTransform;
  std::vector<uint8_t> FPending;
  int64_t FPosition = 0;
};

// Value of a Base64 digit: A to Z are 0 to 25, a to z 26 to 51, 0 to 9 are 52 to 61. Other
// characters give -1, the padding sign among them, so the caller must handle that one first.
int Base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

class TOpenSslEncryptionFactory : public TEncryptionFactory {
public:
  // Direction 0 reads from the given stream and any other value writes to it. The stream is
  // borrowed and must live as long as the result.
  std::unique_ptr<TStream> CreateCryptoStream(TStream& stream, TCryptoTransformRef transform,
                                              int32_t direction) override {
    if (!transform) XlsMessages::ThrowException(XlsErr::ErrInternal);
    if (direction == 0) return std::make_unique<TCryptoReadStream>(stream, std::move(transform));
    return std::make_unique<TCryptoWriteStream>(stream, std::move(transform));
  }
  std::unique_ptr<TAesEngine> CreateAesEngine() override { return std::make_unique<TOpenSslAesEngine>(); }
  std::unique_ptr<THashAlgorithm> CreateHashAlgorithm(int32_t hashSizeBits) override {
    if (hashSizeBits != 160 && hashSizeBits != 256 && hashSizeBits != 512) EncryptionFactoryUnsupported();
    return std::make_unique<TOpenSslHash>(hashSizeBits);
  }
  std::unique_ptr<THmac> CreateHmac(int32_t hashSizeBits, std::span<const uint8_t> key) override {
    if (hashSizeBits != 160 && hashSizeBits != 256 && hashSizeBits != 512) EncryptionFactoryUnsupported();
    return std::make_unique<TOpenSslHmac>(hashSizeBits, key);
  }
  std::vector<uint8_t> GetRandomBytes(int32_t count) override {
    // A negative count is treated as 0 and gives an empty array.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(count, 0)));
    if (!bytes.empty() && LibCrypto().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
      XlsMessages::ThrowException(XlsErr::ErrInternal);
    return bytes;
  }
  // Gathers 6 bits per character and takes out a byte once 8 are there. For "TWE=" the values 19
  // and 22 give 12 bits and the byte 77; the 4 then brings 10 bits and the byte 97, and the 2 bits
  // left over are dropped. White space is skipped.
  std::vector<uint8_t> DecodeBase64(std::u16string_view text) override {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char16_t c : text) {
      if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') continue;
      if (c == u'=') {
        ++padding;
        continue;
      }
      const int v = Base64Value(c);
      // Once a padding sign has been seen, only white space and further padding may follow.
      if (v < 0 || padding > 0) EncryptionFactoryFileInvalid();
      acc = (acc << 6) | static_cast<uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        // At most 12 bits are pending here, so older bits that run off the top of acc do not
        // matter.
        out.push_back(static_cast<uint8_t>(acc >> bits));
      }
    }
    if (padding > 2) EncryptionFactoryFileInvalid();
    return out;
  }
  std::u16string EncodeBase64(std::span<const uint8_t> data) override {
    std::u16string text = ToBase64String(data);
    // Takes out the line breaks, so the text can stand in an XML attribute as one line.
    std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return text;
  }
};

} // namespace

// Callers go through this instead of using the pointer directly, so a missing factory ends in a
// readable error rather than a null access.
TEncryptionFactory& EncryptionFactory(TEncryptionFactory* factory) {
  if (!factory) throw ESarvexException(std::u16string(NoEncryptionFactoryMessage));
  return *factory;
}

TEncryptionFactory& BuiltInEncryptionFactory() {
  // Built on first use, which C++ makes thread-safe, and kept until the program ends, so the
  // address that TEncryptionData stores by default stays valid.
  static TOpenSslEncryptionFactory factory;
  return factory;
}

} // namespace sarvex
