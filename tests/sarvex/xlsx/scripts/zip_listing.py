# Lists a zip archive as Python's zipfile reads it: one line per entry with its name and the
# SHA-256 of its bytes. Backslashes in names are shown as slashes, as the library reads them.
# Exits 1 when the file is not a zip archive.
import hashlib
import sys
import zipfile

try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        for info in z.infolist():
            print(info.filename.replace("\\", "/") + "\t" + hashlib.sha256(z.read(info)).hexdigest())
except zipfile.BadZipFile:
    sys.exit(1)
