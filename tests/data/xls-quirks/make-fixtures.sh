#!/bin/sh
# Makes the workbooks of this folder with the writers that make them (Debian packages
# libspreadsheet-writeexcel-perl, libapache-poi-java and libjexcelapi-java with a JDK, gnumeric,
# libreoffice-calc):
#   sh tests/data/xls-quirks/make-fixtures.sh [OUTDIR]
# The JExcelAPI mini-stream copy is of a public corpus file (MORVAINE_CORPUS_DIR, by default
# ../shared/corpus beside the checkout).
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:-$here}" && pwd)
corpus=${MORVAINE_CORPUS_DIR:-$here/../../../../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perl "$here/writeexcel-colinfo.pl" "$out/writeexcel-colinfo.xls"

# A 4 x 4 red PNG for the picture.
/usr/bin/python3 - "$work/red.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\x00" + bytes([255, 0, 0] * 4) for _ in range(4))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
poi=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar
javac -d "$work" -cp "$poi" "$here/PoiFixtures.java"
java -cp "$poi:$work" PoiFixtures "$out"
javac -d "$work" -cp /usr/share/java/jxl.jar "$here/JxlFixtures.java"
java -cp /usr/share/java/jxl.jar:"$work" JxlFixtures "$out" "$work/red.png" "$corpus/xls/sheetjs-merge_cells.xls" \
  "$out/poi-addin.xls" 2>/dev/null

ssconvert -T Gnumeric_Excel:excel_biff8 "$here/gnumeric-names.gnumeric" "$out/gnumeric-names-biff8.xls" 2>/dev/null
ssconvert -T Gnumeric_Excel:excel_biff7 "$here/gnumeric-names.gnumeric" "$out/gnumeric-names-biff7.xls" 2>/dev/null

# LibreOffice's XLS save of conditional formats with a time-period rule.
soffice --headless --convert-to xls --outdir "$work" "$here/libreoffice-cf-timeperiod.fods" >/dev/null 2>&1
cp "$work/libreoffice-cf-timeperiod.xls" "$out/"
