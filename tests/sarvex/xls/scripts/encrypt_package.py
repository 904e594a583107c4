#!/usr/bin/python3
"""Encrypts a zip package the way password-protected OOXML files are encrypted and writes the two
streams of the container, EncryptionInfo and EncryptedPackage, as files into a folder.

  encrypt_package.py PACKAGE OUTDIR PASSWORD agile HASH KEYBITS CBC|CFB SPINCOUNT
  encrypt_package.py PACKAGE OUTDIR PASSWORD standard KEYBITS

Written from the published description of the format with python3-cryptography; where
python3-msoffcrypto-tool can decipher the result (CBC, standard), it is checked with it before
the files are written.
"""
import base64
import hashlib
import hmac
import io
import os
import struct
import sys

from cryptography.hazmat.backends import default_backend
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HASHES = {"SHA1": hashlib.sha1, "SHA-1": hashlib.sha1, "SHA256": hashlib.sha256, "SHA512": hashlib.sha512}
SEGMENT = 4096


def pad(data, length, byte):
    return data[:length] if len(data) >= length else data + bytes([byte]) * (length - len(data))


def zero_pad(data, block=16):
    return data + b"\0" * (-len(data) % block)


def aes(key, iv, chaining, data):
    mode = modes.ECB() if chaining == "ECB" else modes.CBC(iv) if chaining == "CBC" else modes.CFB8(iv)
    enc = Cipher(algorithms.AES(key), mode, backend=default_backend()).encryptor()
    return enc.update(data if chaining == "CFB" else zero_pad(data)) + enc.finalize()


def iterated_hash(hash_fn, salt, password, spin):
    h = hash_fn(salt + password.encode("utf-16-le")).digest()
    for i in range(spin):
        h = hash_fn(struct.pack("<I", i) + h).digest()
    return h


def agile(package, password, hash_name, key_bits, chaining, spin):
    hash_fn = HASHES[hash_name]
    key_bytes = key_bits // 8
    data_salt, key_salt = os.urandom(16), os.urandom(16)
    secret = os.urandom(key_bytes)
    h = iterated_hash(hash_fn, key_salt, password, spin)

    def block_key(b):
        return pad(hash_fn(h + bytes(b)).digest(), key_bytes, 0x36)

    iv = pad(key_salt, 16, 0x36)
    verifier_input = os.urandom(16)
    enc_input = aes(block_key([0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79]), iv, chaining, verifier_input)
    enc_value = aes(block_key([0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E]), iv, chaining,
                    hash_fn(verifier_input).digest())
    enc_key = aes(block_key([0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6]), iv, chaining, secret)

    out = bytearray(struct.pack("<Q", len(package)))
    for i in range(0, len(package), SEGMENT):
        seg_iv = pad(hash_fn(data_salt + struct.pack("<I", i // SEGMENT)).digest(), 16, 0x36)
        out += aes(secret, seg_iv, chaining, package[i:i + SEGMENT])

    b64 = lambda b: base64.b64encode(b).decode()
    size = hash_fn().digest_size
    # Integrity: an HMAC of the whole enciphered stream, its key and value enciphered with the
    # data key under IVs from the data salt and two fixed block keys.
    hmac_key = os.urandom(size)
    hmac_value = hmac.new(hmac_key, bytes(out), hash_fn).digest()
    integrity_iv = lambda b: pad(hash_fn(data_salt + bytes(b)).digest(), 16, 0x36)
    enc_hmac_key = aes(secret, integrity_iv([0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6]), chaining, hmac_key)
    enc_hmac_value = aes(secret, integrity_iv([0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33]), chaining, hmac_value)
    common = ('saltSize="16" blockSize="16" keyBits="%d" hashSize="%d" cipherAlgorithm="AES" '
              'cipherChaining="ChainingMode%s" hashAlgorithm="%s"' % (key_bits, size, chaining, hash_name))
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<keyData %s saltValue="%s"/>'
           '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="%d" %s saltValue="%s" encryptedVerifierHashInput="%s" '
           'encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
           '</keyEncryptor></keyEncryptors></encryption>'
           % (common, b64(data_salt), b64(enc_hmac_key), b64(enc_hmac_value), spin, common, b64(key_salt),
              b64(enc_input), b64(enc_value), b64(enc_key)))
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode()

    # The tool keeps the whole deciphered key value, so only keys of whole blocks compare.
    if chaining == "CBC" and size >= key_bytes and key_bytes % 16 == 0:
        from msoffcrypto.method.ecma376_agile import ECMA376Agile
        key = ECMA376Agile.makekey_from_password(password, key_salt, hash_name.replace("-", ""), enc_key, spin, key_bits)
        assert ECMA376Agile.decrypt(key, data_salt, hash_name.replace("-", ""), io.BytesIO(bytes(out))) == package
    return info, bytes(out)


def standard(package, password, key_bits):
    alg_id = {128: 0x660E, 192: 0x660F, 256: 0x6610}[key_bits]
    salt = os.urandom(16)
    h = iterated_hash(hashlib.sha1, salt, password, 50000)
    x = hashlib.sha1(h + b"\0\0\0\0").digest()
    x1 = hashlib.sha1(bytes(b ^ 0x36 for b in pad(x, 64, 0))).digest()
    x2 = hashlib.sha1(bytes(b ^ 0x5C for b in pad(x, 64, 0))).digest()
    key = (x1 + x2)[:key_bits // 8]
    verifier = os.urandom(16)
    enc_verifier = aes(key, None, "ECB", verifier)
    enc_hash = aes(key, None, "ECB", hashlib.sha1(verifier).digest())
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x24, 0, alg_id, 0x8004, key_bits, 0x18, 0, 0) + csp
    info = (struct.pack("<HHI", 4, 2, 0x24) + struct.pack("<I", len(header)) + header +
            struct.pack("<I", 16) + salt + enc_verifier + struct.pack("<I", 20) + enc_hash)
    out = struct.pack("<Q", len(package)) + aes(key, None, "ECB", package)

    from msoffcrypto.method.ecma376_standard import ECMA376Standard
    check = ECMA376Standard.makekey_from_password(password, alg_id, 0x8004, 0x18, key_bits, 16, salt)
    assert check == key and ECMA376Standard.verifykey(key, enc_verifier, enc_hash)
    assert ECMA376Standard.decrypt(key, io.BytesIO(out)) == package
    return info, out


def main():
    package = open(sys.argv[1], "rb").read()
    outdir, password, form = sys.argv[2], sys.argv[3], sys.argv[4]
    if form == "agile":
        info, data = agile(package, password, sys.argv[5], int(sys.argv[6]), sys.argv[7], int(sys.argv[8]))
    else:
        info, data = standard(package, password, int(sys.argv[5]))
    with open(os.path.join(outdir, "EncryptionInfo"), "wb") as f:
        f.write(info)
    with open(os.path.join(outdir, "EncryptedPackage"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
