#!/usr/bin/python3
"""Checks a password-protected XLSX package with independent readers and prints what it found.

  encrypted_package_check.py FILE PASSWORD

Deciphers the package with python3-msoffcrypto-tool and reads it with python3-openpyxl (prints
"cell SHEET!REF VALUE" for every non-empty cell), then checks the package's HMAC with hmac and
python3-cryptography (prints "hmac ok" or "hmac bad"): the tool's own integrity check keeps the
zero padding of deciphered SHA-1 values and so fails every SHA-1 package.
"""
import base64
import hashlib
import hmac
import io
import sys
import xml.etree.ElementTree as ET

import msoffcrypto
import olefile
import openpyxl
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

NS = {"e": "http://schemas.microsoft.com/office/2006/encryption"}
HASHES = {"SHA1": hashlib.sha1, "SHA256": hashlib.sha256, "SHA512": hashlib.sha512}


def pad(data, length, byte):
    return data[:length] if len(data) >= length else data + bytes([byte]) * (length - len(data))


def main():
    path, password = sys.argv[1], sys.argv[2]
    office = msoffcrypto.OfficeFile(open(path, "rb"))
    office.load_key(password=password)
    plain = io.BytesIO()
    office.decrypt(plain)
    book = openpyxl.load_workbook(plain)
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    print("cell %s!%s %s" % (sheet.title, cell.coordinate, cell.value))

    ole = olefile.OleFileIO(path)
    info = ole.openstream("EncryptionInfo").read()
    package = ole.openstream("EncryptedPackage").read()
    root = ET.fromstring(info[8:].decode("utf-8-sig").rstrip(" "))
    key_data = root.find("e:keyData", NS)
    integrity = root.find("e:dataIntegrity", NS)
    hash_fn = HASHES[key_data.get("hashAlgorithm")]
    size = hash_fn().digest_size
    salt = base64.b64decode(key_data.get("saltValue"))
    secret = office.secret_key

    def decipher(value, block_key):
        iv = pad(hash_fn(salt + block_key).digest(), int(key_data.get("blockSize")), 0x36)
        dec = Cipher(algorithms.AES(secret), modes.CBC(iv)).decryptor()
        return (dec.update(base64.b64decode(value)) + dec.finalize())[:size]

    hmac_key = decipher(integrity.get("encryptedHmacKey"), bytes.fromhex("5fb2ad010cb9e1f6"))
    expected = decipher(integrity.get("encryptedHmacValue"), bytes.fromhex("a0677f02b22c8433"))
    actual = hmac.new(hmac_key, package, hash_fn).digest()
    print("hmac ok" if hmac.compare_digest(actual, expected) else "hmac bad")
    print("salt %s" % key_data.get("saltValue"))


if __name__ == "__main__":
    main()
