#pragma once
// The functions of OpenSSL's libcrypto that the library uses (digests, ciphers, HMAC, random
// bytes), loaded the first time one is needed: reading or writing a workbook that is not
// encrypted and holds no pictures never loads it.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "sarvex/core/SharedLibraryTable.h"

namespace sarvex {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library loads libcrypto.so.3");

#define SARVEX_LIBCRYPTO_FUNCTIONS(F)                                                                   \
  F(CRYPTO_memcmp)                                                                                     \
  F(EVP_Digest) F(EVP_DigestInit_ex) F(EVP_DigestUpdate) F(EVP_DigestFinal_ex) F(EVP_MD_CTX_new)        \
  F(EVP_MD_CTX_free) F(EVP_MD_get0_name) F(EVP_md5) F(EVP_sha1) F(EVP_sha256) F(EVP_sha512)            \
  F(EVP_CIPHER_CTX_new) F(EVP_CIPHER_CTX_free) F(EVP_CIPHER_CTX_set_padding) F(EVP_CIPHER_get_block_size) \
  F(EVP_CIPHER_get_iv_length) F(EVP_CipherInit_ex) F(EVP_CipherUpdate)                                 \
  F(EVP_aes_128_cbc) F(EVP_aes_192_cbc) F(EVP_aes_256_cbc) F(EVP_aes_128_ecb) F(EVP_aes_192_ecb)        \
  F(EVP_aes_256_ecb) F(EVP_aes_128_cfb8) F(EVP_aes_192_cfb8) F(EVP_aes_256_cfb8)                       \
  F(EVP_MAC_fetch) F(EVP_MAC_free) F(EVP_MAC_CTX_new) F(EVP_MAC_CTX_free) F(EVP_MAC_init)              \
  F(EVP_MAC_update) F(EVP_MAC_final) F(OSSL_PARAM_construct_utf8_string) F(OSSL_PARAM_construct_end)   \
  F(RAND_bytes)

MORVAINE_LIBRARY_TABLE(TLibCrypto, "libcrypto.so.3", SARVEX_LIBCRYPTO_FUNCTIONS)

// The table; raises ESarvexException naming libcrypto when it cannot be loaded.
inline const TLibCrypto& LibCrypto() { return LoadLibraryTable<TLibCrypto>(); }

} // namespace sarvex
