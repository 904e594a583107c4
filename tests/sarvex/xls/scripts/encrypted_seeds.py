#!/usr/bin/python3
"""Writes fuzzing seeds of password-protected packages (password "fuzz") into a folder: one whose
HMAC is right, and tampered ones: 16 bytes appended to the enciphered stream, a changed segment
byte, no dataIntegrity element, and another HMAC value.

  encrypted_seeds.py OUTDIR
"""
import io
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "src", "sarvex", "xls", "EmptyFiles"))

import encrypt_package  # noqa: E402
from make_encrypted_template import compound_file  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def small_package():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.spreadsheetml.sheet.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL)
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets/></workbook>' % (MAIN, REL))
    return out.getvalue()


def container(info, package):
    return compound_file([("Root Entry", None, None), ("EncryptionInfo", 0, info), ("EncryptedPackage", 0, package)])


def main():
    outdir = sys.argv[1]
    info, package = encrypt_package.agile(small_package(), "fuzz", "SHA1", 128, "CBC", 100)
    text = info.decode("latin-1")
    no_integrity = re.sub(r"<dataIntegrity[^>]*/>", "", text).encode("latin-1")
    other_value = re.sub(r'encryptedHmacValue="....', 'encryptedHmacValue="AAAA', text).encode("latin-1")
    changed = bytearray(package)
    changed[20] ^= 1
    seeds = {
        "seed-agile-hmac": (info, package),
        "seed-agile-appended": (info, package + bytes(16)),
        "seed-agile-changed-segment": (info, bytes(changed)),
        "seed-agile-no-integrity": (no_integrity, package),
        "seed-agile-other-hmac": (other_value, package),
    }
    for name, (i, p) in seeds.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(container(i, p))


if __name__ == "__main__":
    main()
